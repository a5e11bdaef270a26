// The trade family: placing, pre-checking, amending and cancelling orders,
// batches, cancel-all, closing positions, order and fill queries, the trade
// rate limit and easy convert; plus the order body and slippage checks.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_set>

#include "kit/numbers.hpp"
#include "exchanges/okx/families.hpp"
#include "order_side/order_side.hpp"
#include "time/time.hpp"

namespace vorn::exchanges::okx {

namespace {

// cancel_all_orders ends within this many request time-outs from its start,
// and stops listing past this many open orders: a listing that keeps handing
// out full pages of new ids would otherwise be followed for ever. (OKX keeps
// at most 500 pending orders per instrument.)
constexpr int kCancelAllDeadlineTimeouts = 6;
constexpr std::size_t kCancelAllMaxOrders = 20000;

// The OKX text of a side given as "buy" or "sell" in any letter case.
Result<std::string> order_side(std::string_view text) {
    VORN_TRY(side, OrderSide::parse(text));
    VORN_TRY(okx_text, side.to_exchange("okx"));
    return std::string(okx_text);
}

}  // namespace

namespace trade {

Status validate_slippage_pct(const json::Value& order) {
    const auto* object = order.if_object();
    if (object == nullptr) return {};
    const json::Value* slippage = object->find("slippagePct");
    if (slippage == nullptr) return {};
    const auto* text = slippage->if_string();
    if (text == nullptr) return fail_message("OKX slippagePct must be a string");
    if (text->empty()) return {};
    std::string_view s = *text;
    std::size_t i = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    bool form_ok = i > 0;
    if (form_ok && i < s.size()) {
        if (s[i] != '.') {
            form_ok = false;
        } else {
            std::size_t frac = 0;
            for (std::size_t j = i + 1; j < s.size(); ++j, ++frac) {
                if (s[j] < '0' || s[j] > '9') form_ok = false;
            }
            if (frac < 1 || frac > 4) form_ok = false;
        }
    }
    if (!form_ok) return fail_message("OKX slippagePct must be a decimal with at most four fractional digits");
    auto value = exchange::parse_f64(s);
    if (!value || !std::isfinite(*value) || *value < 0 || *value > 0.05) {
        return fail_message("OKX slippagePct must be between 0 and 0.05 inclusive");
    }
    auto text_of = [&](std::string_view key) -> std::string_view {
        const json::Value* v = object->find(key);
        if (v == nullptr) return {};
        const auto* str = v->if_string();
        return str ? std::string_view(*str) : std::string_view();
    };
    const std::string_view inst_id = text_of("instId");
    const auto dashes = std::count(inst_id.begin(), inst_id.end(), '-');
    if (dashes != 1 || text_of("ordType") != "market") {
        return fail_message("OKX slippagePct is only supported for spot and spot-margin market orders");
    }
    const std::string_view side = text_of("side");
    if (side != "buy" && side != "sell") return fail_message("OKX slippagePct requires side buy or sell");
    const std::string_view wanted = side == "buy" ? "base_ccy" : "quote_ccy";
    if (text_of("tgtCcy") != wanted) {
        return fail_message("OKX slippagePct requires tgtCcy=" + std::string(wanted) + " for this side");
    }
    return {};
}

Status validate_batch_order_slippage(const json::Value& orders) {
    const auto* array = orders.if_array();
    if (array == nullptr) return fail_message("OKX orders must be a JSON array");
    for (const auto& order : *array) {
        if (!order.is_object()) return fail_message("each OKX batch order must be a JSON object");
        VORN_TRY_VOID(validate_slippage_pct(order));
    }
    return {};
}

}  // namespace trade

Result<json::Value> OkxClient::order_body_from_params(const OkxParams& params, bool pre_check) const {
    VORN_TRY(body, params.required_body({"tdMode", "ordType", "sz"}));
    VORN_TRY_VOID(insert_required_inst_id(body, params));
    auto side_text = params.get("side");
    if (!side_text) return fail(exchange::missing_parameter("side"));
    VORN_TRY(side, order_side(*side_text));
    body.as_object().insert_or_assign("side", json::Value(std::move(side)));
    if (pre_check) {
        for (auto name : {"posSide", "px", "outcome", "tgtCcy"}) params::insert_optional_string(body, name, params.get(name));
    } else {
        for (auto name : {"ccy", "clOrdId", "posSide", "px", "outcome", "pxUsd", "pxVol", "tgtCcy", "pxAmendType",
                          "tradeQuoteCcy", "slippagePct", "stpMode", "tag"}) {
            params::insert_optional_string(body, name, params.get(name));
        }
    }
    VORN_TRY_VOID(params::insert_optional_bool(body, "reduceOnly", params.get("reduceOnly")));
    if (!pre_check) {
        for (auto name : {"banAmend", "isElpTakerAccess", "rpiTakerAccess", "rpiPxRound"}) {
            VORN_TRY_VOID(params::insert_optional_bool(body, name, params.get(name)));
        }
    }
    VORN_TRY(attach, params.json_optional("attachAlgoOrds"));
    if (attach) body.as_object().insert_or_assign("attachAlgoOrds", std::move(*attach));
    VORN_TRY_VOID(trade::validate_slippage_pct(body));
    return body;
}

Result<OkxCall> OkxClient::get_order_list_call(const OkxParams& params) const {
    Params query = params.only({"instType", "instFamily", "ordType", "state", "after", "before", "limit"});
    VORN_TRY_VOID(push_inst_id(query, params, "product_symbol"));
    return OkxCall::get("/api/v5/trade/orders-pending", std::move(query));
}

namespace {

Result<OkxCall> order_history_call(const OkxClient& client, std::string path, const OkxParams& params) {
    VORN_TRY(query, params.required_only({"instType"}));
    for (auto name : {"instFamily", "ordType", "state", "category", "after", "before", "begin", "end", "limit"}) {
        params::push_optional(query, name, params.get(name));
    }
    VORN_TRY_VOID(client.push_inst_id(query, params, "product_symbol"));
    return OkxCall::get(std::move(path), std::move(query));
}

Result<OkxCall> fills_call(const OkxClient& client, std::string path, const OkxParams& params, bool inst_type_required) {
    Params query;
    if (inst_type_required) {
        VORN_TRY(first, params.required_only({"instType"}));
        query = std::move(first);
    } else {
        params::push_optional(query, "instType", params.get("instType"));
    }
    for (auto name : {"instFamily", "ordId", "subType", "after", "before", "begin", "end", "limit"}) {
        params::push_optional(query, name, params.get(name));
    }
    VORN_TRY_VOID(client.push_inst_id(query, params, "product_symbol"));
    return OkxCall::get(std::move(path), std::move(query));
}

Result<OkxCall> place(const OkxClient& client, const OkxParams& params) {
    VORN_TRY(body, client.order_body_from_params(params, false));
    return OkxCall::post("/api/v5/trade/order", std::move(body));
}

// The caller's pairs without `dropped`, then the fixed pairs.
Result<OkxCall> place_fixed(const OkxClient& client, const OkxParams& params, std::optional<std::string_view> side,
                            std::string_view ord_type) {
    Params list = side ? params.without({"side", "ordType"}) : params.without({"ordType"});
    if (side) list.emplace_back("side", std::string(*side));
    list.emplace_back("ordType", std::string(ord_type));
    return place(client, OkxParams(list));
}

Result<OkxCall> batch(std::string path, const OkxParams& params, bool check_slippage) {
    VORN_TRY(orders, params.json_required("orders"));
    if (check_slippage) VORN_TRY_VOID(trade::validate_batch_order_slippage(orders));
    return OkxCall::post(std::move(path), std::move(orders));
}

Status easy_convert_source(const OkxParams& params) {
    if (auto source = params.get("source"); source && *source != "1" && *source != "2") {
        return fail_message("OKX easy convert source must be 1 or 2");
    }
    return {};
}

}  // namespace

std::span<const FamilyOp> trade_ops() {
    static constexpr FamilyOp ops[] = {
        {"place_order",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return place(client, params);
         }},
        {"place_limit_order",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return place_fixed(client, params, std::nullopt, "limit");
         }},
        {"place_market_order",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return place_fixed(client, params, std::nullopt, "market");
         }},
        {"place_post_only_limit_order",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return place_fixed(client, params, std::nullopt, "post_only");
         }},
        {"place_limit_buy_order",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return place_fixed(client, params, "buy", "limit");
         }},
        {"place_limit_sell_order",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return place_fixed(client, params, "sell", "limit");
         }},
        {"place_market_buy_order",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return place_fixed(client, params, "buy", "market");
         }},
        {"place_market_sell_order",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return place_fixed(client, params, "sell", "market");
         }},
        {"place_post_only_limit_buy_order",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return place_fixed(client, params, "buy", "post_only");
         }},
        {"place_post_only_limit_sell_order",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return place_fixed(client, params, "sell", "post_only");
         }},
        {"pre_check_order",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             VORN_TRY(body, client.order_body_from_params(params, true));
             return OkxCall::post("/api/v5/trade/order-precheck", std::move(body));
         }},
        {"place_batch_orders",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return batch("/api/v5/trade/batch-orders", params, true);
         }},
        {"amend_multiple_orders",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return batch("/api/v5/trade/amend-batch-orders", params, false);
         }},
        {"cancel_batch_orders",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return batch("/api/v5/trade/cancel-batch-orders", params, false);
         }},
        {"amend_order",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             VORN_TRY_VOID(params::require_one(params.pairs(), {"ordId", "clOrdId"}));
             VORN_TRY_VOID(params::require_one(params.pairs(), {"newSz", "newPx", "speedBump", "newPxUsd", "newPxVol",
                                                                "attachAlgoOrds", "rpiTakerAccess", "rpiPxRound"}));
             json::Value body = json::Value(json::Object{});
             VORN_TRY_VOID(client.insert_required_inst_id(body, params));
             for (auto key : {"ordId", "clOrdId", "newSz", "newPx", "speedBump", "newPxUsd", "newPxVol", "pxAmendType",
                              "reqId"}) {
                 params::insert_optional_string(body, key, params.get(key));
             }
             for (auto key : {"cxlOnFail", "rpiTakerAccess", "rpiPxRound"}) {
                 VORN_TRY_VOID(params::insert_optional_bool(body, key, params.get(key)));
             }
             VORN_TRY(attach, params.json_optional("attachAlgoOrds"));
             if (attach) body.as_object().insert_or_assign("attachAlgoOrds", std::move(*attach));
             return OkxCall::post("/api/v5/trade/amend-order", std::move(body));
         }},
        {"cancel_order",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             VORN_TRY_VOID(params::require_one(params.pairs(), {"ordId", "clOrdId"}));
             json::Value body = json::Value(json::Object{});
             VORN_TRY_VOID(client.insert_required_inst_id(body, params));
             params::insert_optional_string(body, "ordId", params.get("ordId"));
             params::insert_optional_string(body, "clOrdId", params.get("clOrdId"));
             return OkxCall::post("/api/v5/trade/cancel-order", std::move(body));
         }},
        {"close_positions",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             VORN_TRY(body, params.required_body({"mgnMode"}));
             VORN_TRY_VOID(client.insert_required_inst_id(body, params));
             params::insert_optional_string(body, "posSide", params.get("posSide"));
             VORN_TRY_VOID(params::insert_optional_bool(body, "autoCxl", params.get("autoCxl")));
             for (auto key : {"ccy", "tag", "clOrdId"}) params::insert_optional_string(body, key, params.get(key));
             return OkxCall::post("/api/v5/trade/close-position", std::move(body));
         }},
        {"set_cancel_all_after",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             VORN_TRY(body, params.required_body({"timeOut"}));
             params::insert_optional_string(body, "tag", params.get("tag"));
             return OkxCall::post("/api/v5/trade/cancel-all-after", std::move(body));
         }},
        {"get_order",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             VORN_TRY_VOID(params::require_one(params.pairs(), {"ordId", "clOrdId"}));
             Params query;
             VORN_TRY_VOID(client.push_required_inst_id(query, params));
             params::push_optional(query, "ordId", params.get("ordId"));
             params::push_optional(query, "clOrdId", params.get("clOrdId"));
             return OkxCall::get("/api/v5/trade/order", std::move(query));
         }},
        {"get_order_list",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return client.get_order_list_call(params);
         }},
        {"get_orders_history",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return order_history_call(client, "/api/v5/trade/orders-history", params);
         }},
        {"get_orders_history_archive",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return order_history_call(client, "/api/v5/trade/orders-history-archive", params);
         }},
        {"get_fills",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return fills_call(client, "/api/v5/trade/fills", params, false);
         }},
        {"get_fills_history",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return fills_call(client, "/api/v5/trade/fills-history", params, true);
         }},
        {"get_account_rate_limit",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return OkxCall::get("/api/v5/trade/account-rate-limit", {});
         }},
        {"get_easy_convert_currencies",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             VORN_TRY_VOID(easy_convert_source(params));
             return OkxCall::get("/api/v5/trade/easy-convert-currency-list", params.only({"source"}));
         }},
        {"place_easy_convert",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             VORN_TRY(from, params.json_required("fromCcy"));
             const auto* list = from.if_array();
             bool ok = list && !list->empty() && list->size() <= 5;
             if (ok) {
                 for (const auto& item : *list) {
                     const auto* s = item.if_string();
                     if (s == nullptr || s->find_first_not_of(" \t\n\r\f\v") == std::string::npos) ok = false;
                 }
             }
             if (!ok) return fail_message("OKX easy convert fromCcy must contain 1 to 5 currency strings");
             VORN_TRY(to, params.required("toCcy"));
             for (const auto& item : *list) {
                 if (item.as_string() == to) return fail_message("OKX easy convert toCcy must differ from fromCcy");
             }
             VORN_TRY_VOID(easy_convert_source(params));
             VORN_TRY(body, params.required_body({"toCcy"}));
             body.as_object().insert_or_assign("fromCcy", std::move(from));
             params::insert_optional_string(body, "source", params.get("source"));
             return OkxCall::post("/api/v5/trade/easy-convert", std::move(body));
         }},
        {"get_easy_convert_history",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             if (auto limit = params.get("limit")) {
                 auto n = exchange::parse_u64(*limit);
                 if (!n || *n > 65535) return fail_message("OKX easy convert limit must be an integer");
                 if (*n < 1 || *n > 100) return fail_message("OKX easy convert limit must be between 1 and 100");
             }
             return OkxCall::get("/api/v5/trade/easy-convert-history", params.only({"after", "before", "limit"}));
         }},
    };
    return ops;
}

boost::asio::awaitable<Result<ValidatedResponse>> OkxClient::cancel_all_orders_from_params(Params params) const {
    std::optional<std::string> filter;
    if (auto symbol = OkxParams(params).get("product_symbol")) {
        VORN_CO_TRY(id, exchange_symbol(*symbol));
        filter = std::move(id);
    }
    Params base = OkxParams(params).without({"after", "before", "limit"});
    base.emplace_back("limit", "100");
    std::optional<std::string> cursor;
    json::Array collected;
    std::optional<ValidatedResponse> last_listing;
    // Order ids listed on earlier pages. A cursor taken from one of them means
    // the listing went back over itself (alternating or repeating cursors, or
    // the same orders in another order); following it would never end.
    std::unordered_set<std::string> listed_before;
    std::size_t listed = 0;
    const auto timeout = http_.http().timeout();
    const auto span = timeout > std::chrono::nanoseconds::max() / kCancelAllDeadlineTimeouts
                          ? std::chrono::nanoseconds::max()
                          : timeout * kCancelAllDeadlineTimeouts;
    const auto deadline = time::deadline_after(span);
    const auto out_of_time = [&] { return std::chrono::steady_clock::now() >= deadline; };
    const auto span_text = [&] {
        return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(span).count()) + " ms";
    };
    while (true) {
        if (out_of_time()) {
            co_return fail_message("OKX cancel_all_orders: the open-order listing did not end within " + span_text() +
                                   "; no order was cancelled");
        }
        Params page_params = base;
        if (cursor) page_params.emplace_back("after", *cursor);
        VORN_CO_TRY(call, get_order_list_call(OkxParams(page_params)));
        VORN_CO_TRY(listing, co_await send(std::move(call)));
        static const json::Array no_items;
        const json::Value* data = listing.data.get("data");
        const json::Array& page = data && data->is_array() ? data->as_array() : no_items;
        std::optional<std::string> candidate;
        if (!page.empty()) {
            if (const auto* last = page.back().if_object()) {
                if (const auto* id = last->find("ordId"); id && id->is_string()) candidate = id->as_string();
            }
        }
        const bool full = page.size() >= 100;
        if (candidate && full && candidate != cursor && listed_before.contains(*candidate)) {
            co_return fail_message("OKX cancel_all_orders: the open-order listing returned cursor " + *candidate +
                                   " again; no order was cancelled");
        }
        for (const auto& element : page) {
            const auto* order = element.if_object();
            if (order == nullptr) continue;
            if (const auto* id = order->find("ordId"); id && id->is_string()) listed_before.insert(id->as_string());
            if (filter) {
                const auto* inst = order->find("instId");
                if (inst == nullptr || !inst->is_string() || inst->as_string() != *filter) continue;
            }
            json::Object item;
            for (auto key : {"instId", "ordId", "clOrdId"}) {
                if (const auto* v = order->find(key); v && v->is_string()) item.push_back(key, *v);
            }
            collected.emplace_back(std::move(item));
        }
        listed += page.size();
        if (listed > kCancelAllMaxOrders) {
            co_return fail_message("OKX cancel_all_orders: the open-order listing went past " +
                                   std::to_string(kCancelAllMaxOrders) + " orders; no order was cancelled");
        }
        const bool more = candidate && full && candidate != cursor;
        last_listing = std::move(listing);
        if (!more) break;
        cursor = std::move(candidate);
    }
    if (collected.empty()) co_return std::move(*last_listing);
    json::Array results;
    std::optional<ValidatedResponse> last_cancel;
    for (std::size_t start = 0; start < collected.size(); start += 20) {
        if (out_of_time()) {
            co_return fail_message("OKX cancel_all_orders: time ran out after " + span_text() + " with " +
                                   std::to_string(start) + " of " + std::to_string(collected.size()) +
                                   " orders sent for cancellation");
        }
        const std::size_t end = std::min(collected.size(), start + 20);
        json::Array chunk(collected.begin() + static_cast<std::ptrdiff_t>(start),
                          collected.begin() + static_cast<std::ptrdiff_t>(end));
        VORN_CO_TRY(answer, co_await post_request("/api/v5/trade/cancel-batch-orders", json::Value(std::move(chunk))));
        if (const auto* items = answer.data.get("data"); items && items->is_array()) {
            for (const auto& item : items->as_array()) results.push_back(item);
        }
        last_cancel = std::move(answer);
    }
    json::Object data;
    data.push_back("code", json::Value("0"));
    data.push_back("msg", json::Value(""));
    data.push_back("data", json::Value(std::move(results)));
    co_return ValidatedResponse{last_cancel->status, std::move(last_cancel->headers), json::Value(std::move(data))};
}

}  // namespace vorn::exchanges::okx
