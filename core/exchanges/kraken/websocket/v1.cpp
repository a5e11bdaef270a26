#include "exchanges/kraken/websocket/v1.hpp"

#include <algorithm>
#include <array>

#include "error/text.hpp"
#include "kit/input_contracts/input_contracts.hpp"
#include "exchanges/kraken/client.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::kraken::websocket::v1 {

namespace {

constexpr std::array<std::string_view, 9> kEvents = {"ping",     "subscribe",   "unsubscribe",
                                                     "addOrder", "editOrder",   "amendOrder",
                                                     "cancelOrder", "cancelAll", "cancelAllOrdersAfter"};
constexpr std::array<std::string_view, 5> kMarketData = {"book", "ohlc", "trade", "spread", "ticker"};

bool filled_text(const json::Value* v) { return v && v->is_string() && !text::blank(v->as_string()); }

bool one_of(std::string_view value, const auto& list) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

VornError invalid(std::string_view text) { return VornError::message(std::string(text)); }

Result<KrakenV1WebSocket> KrakenV1WebSocket::create(std::optional<std::string> token,
                                                    std::optional<std::string> base_url, Duration timeout) {
    if (token && text::blank(*token)) return fail(invalid("Kraken WS token must not be empty."));
    std::string url = base_url ? std::move(*base_url) : std::string(token ? kPrivateUrl : kPublicUrl);
    VORN_TRY(config, ws::connection::WebSocketConfig::create(std::move(url), timeout));
    return KrakenV1WebSocket(std::move(config), std::move(token));
}

Result<json::Value> KrakenV1WebSocket::prepare(json::Value message, bool all_symbols) const {
    json::Object* o = message.if_object();
    if (!o) return fail(invalid("Request must be an object."));
    const json::Value* event_value = o->find("event");
    if (!event_value || !event_value->is_string() || !one_of(event_value->as_string(), kEvents)) {
        return fail(invalid("Unsupported Kraken V1 event."));
    }
    const std::string event = event_value->as_string();
    const bool account_wide = event == "cancelAll" || event == "cancelAllOrdersAfter";
    if (all_symbols != account_wide) return fail(invalid("Only account-wide cancellations require all_symbols=true."));
    VORN_TRY_VOID(input_contracts::validate(message, input_contracts::endpoint(kExchange, event, true), "order"));

    const bool trading = event != "ping" && event != "subscribe" && event != "unsubscribe";
    if (trading) {
        if (!token_) return fail(invalid("Trading requires a private session token."));
        o->insert_or_assign("token", json::Value(*token_));
        if (event == "cancelOrder") {
            const json::Value* txid = o->find("txid");
            if (!txid || !txid->is_array() || txid->as_array().empty()) {
                return fail(invalid("cancelOrder requires nonempty txid."));
            }
        } else if (event == "amendOrder") {
            if (!filled_text(o->find("txid")) && !filled_text(o->find("cl_ord_id"))) {
                return fail(invalid("An order identifier is required."));
            }
        } else if (event == "editOrder") {
            if (!filled_text(o->find("orderid"))) return fail(invalid("An order identifier is required."));
        } else if (event == "cancelAllOrdersAfter") {
            const json::Value* timeout = o->find("timeout");
            if (!timeout || !timeout->is_number() || !timeout->as_u64()) {
                return fail(invalid("timeout must be a nonnegative integer."));
            }
        } else if (event == "addOrder") {
            for (std::string_view field : {"ordertype", "type", "pair", "volume"}) {
                if (!filled_text(o->find(field))) return fail(invalid(fill("addOrder requires {}.", field)));
            }
        }
        return message;
    }
    if (event == "ping") return message;

    json::Value* subscription = o->find("subscription");
    json::Object* s = subscription ? subscription->if_object() : nullptr;
    if (!s) return fail(invalid("subscription must be an object."));
    const json::Value* name_value = s->find("name");
    const std::string name = name_value && name_value->is_string() ? name_value->as_string() : std::string();
    if (name == "*") {
        if (event == "subscribe") return fail(invalid("Wildcard applies only to unsubscribe."));
    } else if (one_of(name, kMarketData)) {
        if (token_) return fail(invalid("Use a public V1 connection for market subscriptions."));
    } else if (name == "ownTrades" || name == "openOrders") {
        if (!token_) return fail(invalid("Private subscriptions require a session token."));
        s->insert_or_assign("token", json::Value(*token_));
    } else {
        return fail(invalid("Unknown V1 subscription name."));
    }
    return message;
}

boost::asio::awaitable<Status> KrakenV1WebSocket::send_message(json::Value message, bool all_symbols) {
    VORN_CO_TRY(checked, prepare(std::move(message), all_symbols));
    co_return co_await connection().send_json(checked);
}

}  // namespace vorn::exchanges::kraken::websocket::v1
