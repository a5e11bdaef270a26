// The options account under "/eapi/v1": single and batch orders, look-ups and
// cancels, positions, trades, exercise records, commission, margin account,
// bill and the options user-stream listen key. Options product symbols are
// sent unchanged as the exchange symbol.

#include "decimal/decimal.hpp"
#include "exchanges/binance/batch.hpp"
#include "exchanges/binance/checks.hpp"
#include "exchanges/binance/family_support.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::binance {

using family::Reply;
using family::wrap;

boost::asio::awaitable<Result<ValidatedResponse>> BinanceClient::options_signed_request(Params params,
                                                                                        std::string path,
                                                                                        HttpMethod method) const {
    Params query = options::options_symbol_query(params, {});
    for (auto& [name, value] : query) {
        if (name == "side" || name == "type" || name == "timeInForce" || name == "newOrderRespType") {
            value = family::ascii_upper(value);
        }
    }
    const bool batch = path == "/eapi/v1/batchOrders";
    auto response = co_await request(BinanceMarket::Options, method, std::move(path), std::move(query), true);
    if (!response || !batch) co_return response;
    auto split = batch::split_batch_results(std::move(response->data));
    if (!split) co_return fail(std::move(split.error()));
    response->data = std::move(*split);
    co_return response;
}

namespace {

enum class OptCheck { None, Lookup, Order, TimeOrder, History, ProductRequired, Underlying, Bill, Batch, CancelBatch };

struct OptionsOp {
    std::string_view name;
    HttpMethod method;
    std::string_view path;
    std::initializer_list<std::string_view> allowed;
    OptCheck check;
};

const OptionsOp kOptionsOps[] = {
    {"get_options_order", HttpMethod::Get, "/eapi/v1/order", {"product_symbol", "orderId", "clientOrderId", "recvWindow"},
     OptCheck::Lookup},
    {"cancel_options_order", HttpMethod::Delete, "/eapi/v1/order",
     {"product_symbol", "orderId", "clientOrderId", "recvWindow"}, OptCheck::Lookup},
    {"place_options_order", HttpMethod::Post, "/eapi/v1/order",
     {"product_symbol", "side", "type", "quantity", "price", "timeInForce", "reduceOnly", "postOnly",
      "newOrderRespType", "clientOrderId", "selfTradePreventionMode", "recvWindow"},
     OptCheck::Order},
    {"get_open_options_orders", HttpMethod::Get, "/eapi/v1/openOrders",
     {"product_symbol", "orderId", "startTime", "endTime", "recvWindow"}, OptCheck::TimeOrder},
    {"get_options_order_history", HttpMethod::Get, "/eapi/v1/historyOrders",
     {"product_symbol", "orderId", "startTime", "endTime", "limit", "recvWindow"}, OptCheck::History},
    {"cancel_all_options_orders", HttpMethod::Delete, "/eapi/v1/allOpenOrders", {"product_symbol", "recvWindow"},
     OptCheck::ProductRequired},
    {"cancel_all_options_orders_by_underlying", HttpMethod::Delete, "/eapi/v1/allOpenOrdersByUnderlying",
     {"underlying", "recvWindow"}, OptCheck::Underlying},
    {"get_options_positions", HttpMethod::Get, "/eapi/v1/position", {"product_symbol", "recvWindow"}, OptCheck::None},
    {"get_options_account_trades", HttpMethod::Get, "/eapi/v1/userTrades",
     {"product_symbol", "fromId", "startTime", "endTime", "limit", "recvWindow"}, OptCheck::History},
    {"get_options_exercise_records", HttpMethod::Get, "/eapi/v1/exerciseRecord",
     {"product_symbol", "startTime", "endTime", "limit", "recvWindow"}, OptCheck::TimeOrder},
    {"get_options_commission", HttpMethod::Get, "/eapi/v1/commission", {"recvWindow"}, OptCheck::None},
    {"get_options_margin_account", HttpMethod::Get, "/eapi/v1/marginAccount", {"recvWindow"}, OptCheck::None},
    {"get_options_account_bill", HttpMethod::Get, "/eapi/v1/bill",
     {"currency", "recordId", "startTime", "endTime", "limit", "recvWindow"}, OptCheck::Bill},
    {"place_options_batch_orders", HttpMethod::Post, "/eapi/v1/batchOrders", {"orders", "recvWindow"}, OptCheck::Batch},
    {"cancel_options_batch_orders", HttpMethod::Delete, "/eapi/v1/batchOrders",
     {"product_symbol", "orderIds", "clientOrderIds", "recvWindow"}, OptCheck::CancelBatch},
};

struct OptionsKeyOp {
    std::string_view name;
    HttpMethod method;
};

constexpr OptionsKeyOp kOptionsKeyOps[] = {
    {"create_options_listen_key", HttpMethod::Post},
    {"keep_alive_options_listen_key", HttpMethod::Put},
    {"close_options_listen_key", HttpMethod::Delete},
};

bool positive_decimal_member(const json::Value& order, std::string_view key) {
    const auto* v = order.get(key);
    return v && v->is_string() && decimal::is_positive_plain_decimal(v->as_string());
}

Status batch_orders(const PublicParams& view) {
    VORN_TRY(text, view.required("orders"));
    auto parsed = json::parse_raw(text);
    if (!parsed) return fail_message(parsed.error());
    if (!parsed->is_array()) return fail_message("invalid type: expected a JSON array");
    const auto& orders = parsed->as_array();
    if (orders.empty()) return fail_message("orders must not be empty");
    for (const auto& order : orders) {
        if (!positive_decimal_member(order, "quantity")) return fail_message("quantity must be a positive decimal string");
        if (!positive_decimal_member(order, "price")) return fail_message("price must be a positive decimal string");
    }
    return {};
}

Status run_options_check(OptCheck check, const Params& params) {
    const PublicParams view(params);
    switch (check) {
    case OptCheck::None: return {};
    case OptCheck::Lookup: return options::validate_options_order_lookup(params);
    case OptCheck::Order: return options::validate_options_order(params);
    case OptCheck::TimeOrder:
        VORN_TRY_VOID(view.ensure_time_order("startTime", "endTime"));
        return view.optional_u64_range("limit", 1, 1000);
    case OptCheck::History:
        VORN_TRY_VOID(view.required("product_symbol"));
        VORN_TRY_VOID(view.ensure_time_order("startTime", "endTime"));
        return view.optional_u64_range("limit", 1, 1000);
    case OptCheck::ProductRequired:
        VORN_TRY_VOID(view.required("product_symbol"));
        return {};
    case OptCheck::Underlying:
        VORN_TRY_VOID(view.required("underlying"));
        return {};
    case OptCheck::Bill:
        VORN_TRY_VOID(view.required("currency"));
        VORN_TRY_VOID(view.ensure_time_order("startTime", "endTime"));
        return view.optional_u64_range("limit", 1, 1000);
    case OptCheck::Batch: return batch_orders(view);
    case OptCheck::CancelBatch:
        VORN_TRY_VOID(view.required("product_symbol"));
        return options::require_any(params, {"orderIds", "clientOrderIds"});
    }
    return {};
}

}  // namespace

Reply BinanceClient::options_private_request(const std::string& name, const Params& params) const {
    const PublicParams view(params);
    for (const auto& op : kOptionsKeyOps) {
        if (name != op.name) continue;
        VORN_CO_TRY_VOID(view.ensure_allowed(std::span<const std::string_view>()));
        co_return wrap(co_await api_key_request(BinanceMarket::Options, op.method, "/eapi/v1/listenKey", {}));
    }
    const OptionsOp* op = nullptr;
    for (const auto& o : kOptionsOps) {
        if (o.name == name) op = &o;
    }
    if (!op) co_return family::decline();
    VORN_CO_TRY_VOID(view.ensure_allowed(op->allowed));
    VORN_CO_TRY_VOID(run_options_check(op->check, params));
    co_return wrap(co_await options_signed_request(params, std::string(op->path), op->method));
}

}  // namespace vorn::exchanges::binance
