// The order family: single orders (place_order, place_limit_order,
// place_market_order) and batches of at most 50, with the broker headers.
// Cancels and order queries are plain rows of tables/trade.json.

#include "error/text.hpp"
#include "exchanges/backpack/client.hpp"
#include "exchanges/backpack/rules.hpp"

namespace vorn::exchanges::backpack {

namespace {

constexpr std::size_t kMaxBatchOrders = 50;

// X-Broker-ID from the first "brokerId"; X-Broker-Key from the first
// "brokerKey" for a single order. Neither enters the body or the signature.
HeaderMap order_headers(const BackpackParams& params, bool include_key) {
    HeaderMap out;
    if (auto id = params.get("brokerId")) out.emplace("X-Broker-ID", std::string(*id));
    if (include_key) {
        if (auto key = params.get("brokerKey")) out.emplace("X-Broker-Key", std::string(*key));
    }
    return out;
}

const Row& place_order_row() {
    static const Row& row = *trade_table().find("place_order");
    return row;
}

}  // namespace

namespace rules {

Status validate_order_params(const Row& row, const BackpackParams& p, std::string_view order_type) {
    VORN_TRY_VOID(p.ensure_allowed(row.accepts));
    VORN_TRY_VOID(validate_symbol_selector(p, true));
    VORN_TRY(side, p.required("side"));
    VORN_TRY_VOID(p.optional_one_of("side", row.field("side")->choices));
    (void)side;
    std::string_view type = order_type;
    if (type.empty()) {
        VORN_TRY(given, p.required("orderType"));
        type = given;
    }
    if (type != "Limit" && type != "Market") return fail_message(fill("invalid Backpack orderType: {}", type));
    for (std::size_t i = 0; i < row.fields.size(); ++i) {
        if (row.fields[i].kind == "uint") VORN_TRY_VOID(check_field(row, i, p));
    }
    for (std::size_t i = 0; i < row.fields.size(); ++i) {
        if (row.fields[i].kind == "bool") VORN_TRY_VOID(check_field(row, i, p));
    }
    for (const auto& field : row.fields) {
        if (field.name != "side" && !field.choices.empty()) VORN_TRY_VOID(p.optional_one_of(field.name, field.choices));
    }
    if (type == "Market") {
        VORN_TRY_VOID(p.ensure_exactly_one({"quantity", "quoteQuantity"}));
        if (p.has("price") || p.flag("postOnly") == true) {
            return fail_message("Backpack market orders cannot include price or enable postOnly");
        }
    } else {
        VORN_TRY_VOID(p.required("quantity"));
        VORN_TRY_VOID(p.required("price"));
        if (p.has("quoteQuantity")) return fail_message("Backpack limit orders cannot include quoteQuantity");
    }
    return {};
}

Status validate_batch(const BackpackParams& p) {
    VORN_TRY(orders, p.json_required("orders"));
    const json::Array* items = orders.if_array();
    if (!items) return fail_message("Backpack batch orders must be a JSON array.");
    if (items->empty() || items->size() > kMaxBatchOrders) {
        return fail_message("Backpack batch orders must contain between 1 and 50 orders");
    }
    for (const auto& item : *items) {
        const json::Object* object = item.if_object();
        if (!object) return fail_message("Backpack batch order must be a JSON object.");
        VORN_TRY(pairs, BackpackParams::from_json_object(*object));
        VORN_TRY_VOID(validate_order_params(place_order_row(), BackpackParams(pairs), {}));
    }
    return {};
}

}  // namespace rules

Result<json::Value> BackpackClient::order_body(const Row& row, const BackpackParams& params) const {
    VORN_TRY(body, row_body(row, params));
    if (auto type = row.text("order_type"); !type.empty()) params::insert_required_string(body, "orderType", type);
    if (auto tif = row.text("default_time_in_force"); !tif.empty() && !body.as_object().contains("timeInForce")) {
        params::insert_required_string(body, "timeInForce", tif);
    }
    return body;
}

Result<json::Value> BackpackClient::batch_orders_body(const BackpackParams& params) const {
    VORN_TRY(orders, params.json_required("orders"));
    json::Array* items = orders.if_array();
    if (!items) return fail_message("Backpack batch orders must be a JSON array.");
    for (auto& item : *items) {
        json::Object* object = item.if_object();
        if (!object) return fail_message("Backpack batch order must be a JSON object.");
        // A product symbol is mapped; a "symbol" the caller wrote goes out as written.
        if (auto product = object->erase("product_symbol"); product && product->is_string()) {
            VORN_TRY(mapped, exchange_symbol(product->as_string()));
            object->insert_or_assign("symbol", json::Value(std::move(mapped)));
        }
    }
    return orders;
}

boost::asio::awaitable<Result<ValidatedResponse>> BackpackClient::order_request(const Row& row,
                                                                                const BackpackParams& params) const {
    const bool batch = row.text("rule") == "batch";
    Result<json::Value> body = batch ? batch_orders_body(params) : order_body(row, params);
    if (!body) co_return fail(std::move(body.error()));
    co_return co_await private_post_value_with_headers(std::string(row.text("instruction")), std::string(row.path),
                                                       std::move(*body), order_headers(params, !batch));
}

}  // namespace vorn::exchanges::backpack
