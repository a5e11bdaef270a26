// The options market under "/eapi/v1" (tables/routes_options.json): market
// data, single and batch orders, look-ups and cancels, positions, trades,
// exercise records, commission, margin account, bill and the options
// user-stream listen key. Options product symbols are sent unchanged as the
// exchange symbol.

#include "decimal/decimal.hpp"
#include "error/text.hpp"
#include "exchanges/binance/client.hpp"
#include "exchanges/binance/rules.hpp"
#include "json/value.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::binance {

boost::asio::awaitable<Result<ValidatedResponse>> BinanceClient::options_signed_request(Params params,
                                                                                        std::string path,
                                                                                        HttpMethod method) const {
    Params query = options::options_symbol_query(params, {});
    for (auto& [name, value] : query) {
        if (name == "side" || name == "type" || name == "timeInForce" || name == "newOrderRespType") {
            value = text::ascii_upper(value);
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

Status run_options_check(std::string_view check, const Params& params) {
    const PublicParams view(params);
    if (check.empty()) return {};
    if (check == "lookup") return options::validate_options_order_lookup(params);
    if (check == "order") return options::validate_options_order(params);
    if (check == "time_order") {
        VORN_TRY_VOID(view.ensure_time_order("startTime", "endTime"));
        return view.optional_u64_range("limit", 1, 1000);
    }
    if (check == "history") {
        VORN_TRY_VOID(view.required("product_symbol"));
        VORN_TRY_VOID(view.ensure_time_order("startTime", "endTime"));
        return view.optional_u64_range("limit", 1, 1000);
    }
    if (check == "product_required") {
        VORN_TRY_VOID(view.required("product_symbol"));
        return {};
    }
    if (check == "underlying") {
        VORN_TRY_VOID(view.required("underlying"));
        return {};
    }
    if (check == "bill") {
        VORN_TRY_VOID(view.required("currency"));
        VORN_TRY_VOID(view.ensure_time_order("startTime", "endTime"));
        return view.optional_u64_range("limit", 1, 1000);
    }
    if (check == "batch") return batch_orders(view);
    if (check == "cancel_batch") {
        VORN_TRY_VOID(view.required("product_symbol"));
        return options::require_any(params, {"orderIds", "clientOrderIds"});
    }
    return fail_message(concat("unsupported Binance options check: ", check));
}


// The market-data checks beyond the allowed names, in the order they run.
Status public_checks(std::string_view name, const PublicParams& view) {
    if (name == "get_options_klines") {
        VORN_TRY_VOID(view.required("product_symbol"));
        VORN_TRY_VOID(view.required("interval"));
        VORN_TRY_VOID(view.ensure_time_order("startTime", "endTime"));
        return view.optional_u64_range("limit", 1, 1500);
    }
    if (name == "get_options_trades" || name == "get_options_orderbook") {
        VORN_TRY_VOID(view.required("product_symbol"));
        return view.optional_u64_range("limit", 1, 1000);
    }
    if (name == "get_options_index_price") {
        VORN_TRY_VOID(view.required("underlying"));
        return {};
    }
    if (name == "get_options_open_interest") {
        VORN_TRY_VOID(view.required("underlyingAsset"));
        VORN_TRY_VOID(view.required("expiration"));
        return {};
    }
    if (name == "get_options_exercise_history") {
        VORN_TRY_VOID(view.ensure_time_order("startTime", "endTime"));
        return view.optional_u64_range("limit", 1, 100);
    }
    return {};
}

}  // namespace

BinanceClient::Reply BinanceClient::options_public_request(const Entry& entry, Params params) const {
    const auto& row = *entry.row;
    const PublicParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed(row.accepts));
    VORN_CO_TRY_VOID(public_checks(row.name, view));
    VORN_CO_TRY(market, row_market(row));
    co_return co_await request(market, row.method, std::string(row.path), options::options_symbol_query(params, {}),
                               false);
}

BinanceClient::Reply BinanceClient::options_request(const Entry& entry, Params params) const {
    const auto& row = *entry.row;
    const PublicParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed(row.accepts));
    if (row.auth == exchange::table::Auth::Key) {
        VORN_CO_TRY(market, row_market(row));
        co_return co_await api_key_request(market, row.method, std::string(row.path), {});
    }
    VORN_CO_TRY_VOID(run_options_check(row.text("check"), params));
    co_return co_await options_signed_request(std::move(params), std::string(row.path), row.method);
}

}  // namespace vorn::exchanges::binance
