// Futures and coin-futures batch orders (tables/routes_batch.json): place,
// amend and cancel several orders in one signed request. Every order is
// checked before anything is sent, and the per-order outcomes come back split
// into "ok" and "errors".

#include "exchanges/binance/client.hpp"
#include "exchanges/binance/rules.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::binance {

namespace {

std::optional<std::string_view> string_member(const json::Object& o, std::string_view key) {
    const auto* v = o.find(key);
    if (v && v->is_string()) return std::string_view(v->as_string());
    return std::nullopt;
}

Result<json::Array> read_array(std::string_view text) {
    auto parsed = json::parse_raw(text);
    if (!parsed) return fail(batch::invalid(parsed.error()));
    if (!parsed->is_array()) return fail(batch::invalid("invalid type: expected a JSON array"));
    return std::move(parsed->as_array());
}

}  // namespace

BinanceClient::Reply BinanceClient::batch_request(const Entry& entry, Params params) const {
    const auto& row = *entry.row;
    VORN_CO_TRY(market, row_market(row));
    const PublicParams view(params);
    VORN_CO_TRY_VOID(view.optional_u64_range("recvWindow", 1, 60000));
    Params out;
    if (auto window = view.get("recvWindow")) out.emplace_back("recvWindow", std::string(*window));

    if (row.method != HttpMethod::Delete) {
        VORN_CO_TRY_VOID(view.ensure_allowed(row.accepts));
        VORN_CO_TRY(text, view.required("batchOrders"));
        VORN_CO_TRY(orders, read_array(text));
        if (orders.empty() || orders.size() > 5) co_return fail(batch::invalid("batchOrders must contain 1..=5 orders"));
        for (auto& order : orders) {
            auto* object = order.if_object();
            if (!object) co_return fail(batch::invalid("each batch order must be an object"));
            VORN_CO_TRY(symbol, batch_symbol(string_member(*object, "product_symbol"),
                                                 string_member(*object, "symbol"), market));
            object->erase("product_symbol");
            object->insert_or_assign("symbol", json::Value(std::move(symbol)));
            VORN_CO_TRY_VOID(batch::validate_order(*object, row.method == HttpMethod::Put, market));
        }
        out.emplace_back("batchOrders", json::Value(std::move(orders)).dump());
    } else {
        VORN_CO_TRY_VOID(view.ensure_allowed(row.accepts));
        VORN_CO_TRY(symbol, batch_symbol(view.get("product_symbol"), view.get("symbol"), market));
        out.emplace_back("symbol", std::move(symbol));
        const auto ids = view.get("orderIdList");
        const auto client_ids = view.get("origClientOrderIdList");
        if (ids.has_value() == client_ids.has_value()) {
            co_return fail(batch::invalid("provide exactly one of orderIdList or origClientOrderIdList"));
        }
        VORN_CO_TRY(list, read_array(ids ? *ids : *client_ids));
        if (list.empty() || list.size() > 10) {
            co_return fail(batch::invalid("cancel list must contain 1..=10 identifiers"));
        }
        for (const auto& item : list) {
            if (ids) {
                const auto n = item.is_number() ? item.as_u64() : std::nullopt;
                if (!n || *n == 0) co_return fail(batch::invalid("orderIdList requires positive JSON integers"));
            } else if (!item.is_string() || item.as_string().empty()) {
                co_return fail(batch::invalid("client identifiers must be nonempty strings"));
            }
        }
        out.emplace_back(ids ? "orderIdList" : "origClientOrderIdList", json::Value(std::move(list)).dump());
    }

    VORN_CO_TRY(response, co_await request(market, row.method, std::string(row.path), std::move(out), true));
    VORN_CO_TRY(split, batch::split_batch_results(std::move(response.data)));
    response.data = std::move(split);
    co_return response;
}

}  // namespace vorn::exchanges::binance
