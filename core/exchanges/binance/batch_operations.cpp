// Futures and coin-futures batch orders: place, amend and cancel several
// orders in one signed request. Every order is checked before anything is
// sent, and the per-order outcomes come back split into "ok" and "errors".

#include "exchanges/binance/batch.hpp"
#include "exchanges/binance/family_support.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::binance {

using family::Reply;

namespace {

struct BatchOp {
    std::string_view name;
    BinanceMarket market;
    HttpMethod method;
    std::string_view path;
};

constexpr BatchOp kBatchOps[] = {
    {"place_futures_batch_orders", BinanceMarket::Futures, HttpMethod::Post, "/fapi/v1/batchOrders"},
    {"amend_futures_batch_orders", BinanceMarket::Futures, HttpMethod::Put, "/fapi/v1/batchOrders"},
    {"cancel_futures_batch_orders", BinanceMarket::Futures, HttpMethod::Delete, "/fapi/v1/batchOrders"},
    {"place_coin_futures_batch_orders", BinanceMarket::CoinFutures, HttpMethod::Post, "/dapi/v1/batchOrders"},
    {"amend_coin_futures_batch_orders", BinanceMarket::CoinFutures, HttpMethod::Put, "/dapi/v1/batchOrders"},
    {"cancel_coin_futures_batch_orders", BinanceMarket::CoinFutures, HttpMethod::Delete, "/dapi/v1/batchOrders"},
};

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

Reply BinanceClient::batch_private_request(const std::string& name, const Params& params) const {
    const BatchOp* op = nullptr;
    for (const auto& o : kBatchOps) {
        if (o.name == name) op = &o;
    }
    if (!op) co_return family::decline();
    const PublicParams view(params);
    VORN_CO_TRY_VOID(view.optional_u64_range("recvWindow", 1, 60000));
    Params out;
    if (auto window = view.get("recvWindow")) out.emplace_back("recvWindow", std::string(*window));

    if (op->method != HttpMethod::Delete) {
        VORN_CO_TRY_VOID(view.ensure_allowed({"batchOrders", "recvWindow"}));
        VORN_CO_TRY(text, view.required("batchOrders"));
        VORN_CO_TRY(orders, read_array(text));
        if (orders.empty() || orders.size() > 5) co_return fail(batch::invalid("batchOrders must contain 1..=5 orders"));
        for (auto& order : orders) {
            auto* object = order.if_object();
            if (!object) co_return fail(batch::invalid("each batch order must be an object"));
            VORN_CO_TRY(symbol, batch_symbol(string_member(*object, "product_symbol"),
                                                 string_member(*object, "symbol"), op->market));
            object->erase("product_symbol");
            object->insert_or_assign("symbol", json::Value(std::move(symbol)));
            VORN_CO_TRY_VOID(batch::validate_order(*object, op->method == HttpMethod::Put, op->market));
        }
        out.emplace_back("batchOrders", json::Value(std::move(orders)).dump());
    } else {
        VORN_CO_TRY_VOID(view.ensure_allowed({"product_symbol", "symbol", "orderIdList", "origClientOrderIdList",
                                               "recvWindow"}));
        VORN_CO_TRY(symbol, batch_symbol(view.get("product_symbol"), view.get("symbol"), op->market));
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

    auto response = co_await request(op->market, op->method, std::string(op->path), std::move(out), true);
    if (!response) co_return fail(std::move(response.error()));
    VORN_CO_TRY(split, batch::split_batch_results(std::move(response->data)));
    response->data = std::move(split);
    co_return std::optional<ValidatedResponse>(std::move(*response));
}

}  // namespace vorn::exchanges::binance
