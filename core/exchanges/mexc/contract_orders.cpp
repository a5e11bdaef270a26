// The trading family, contract half: contract orders and their variants,
// amend and chase, the cancellations, order, deal and fee queries (all
// signed contract requests: GET queries, POST JSON bodies). Identifiers a
// caller places in a path travel as one percent-encoded segment.

#include <algorithm>
#include <array>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "error/text.hpp"
#include "exchanges/mexc/client.hpp"
#include "exchanges/mexc/trade.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::mexc {

namespace {

using N = std::string_view;
constexpr std::uint64_t kNoMax = std::numeric_limits<std::uint64_t>::max();
constexpr std::array<N, 0> kNone{};

constexpr std::array<N, 21> kOrderNames{
    "product_symbol", "symbol",     "side",        "type",          "openType",     "vol",         "price",
    "leverage",       "externalOid", "positionId", "positionMode",  "reduceOnly",   "stopLossPrice",
    "takeProfitPrice", "lossTrend", "profitTrend", "priceProtect",  "marketCeiling", "flashClose", "bboTypeNum",
    "stpMode"};
constexpr std::array<N, 19> kOrderKeys{
    "side",          "type",          "openType",  "vol",         "price",        "leverage",     "externalOid",
    "positionId",    "positionMode",  "reduceOnly", "stopLossPrice", "takeProfitPrice", "lossTrend", "profitTrend",
    "priceProtect",  "marketCeiling", "flashClose", "bboTypeNum",  "stpMode"};
constexpr std::array<N, 12> kOrderNumeric{"side",     "type",       "openType",  "vol",         "leverage",
                                          "positionId", "positionMode", "lossTrend", "profitTrend", "priceProtect",
                                          "bboTypeNum", "stpMode"};
constexpr std::array<N, 3> kOrderBoolean{"reduceOnly", "marketCeiling", "flashClose"};

Served post(const MexcClient& c, const Operation& op, json::Value body) {
    return c.contract_post_json(std::string(op.path), std::move(body));
}

bool one_digit_between(std::string_view text, char low, char high) {
    return text.size() == 1 && text[0] >= low && text[0] <= high;
}

Served contract_order(const MexcClient& c, const Operation& op, Params params) {
    const MexcParams p(params);
    VORN_CO_TRY_VOID(p.ensure_allowed(kOrderNames));
    VORN_CO_TRY_VOID(p.required("openType"));
    VORN_CO_TRY_VOID(p.required("vol"));
    std::string side(op.side);
    if (side.empty()) {
        auto given = p.get("side");
        if (!given) co_return fail_message("missing required parameter: side");
        side = *given;
    }
    std::string type(op.type);
    if (type.empty()) {
        auto given = p.get("type");
        if (!given) co_return fail_message("missing required parameter: type");
        type = *given;
    }
    if (!one_digit_between(side, '1', '4')) co_return fail_message(fill("unsupported MEXC Contract order side: {}", side));
    if (!one_digit_between(type, '1', '5')) co_return fail_message(fill("unsupported MEXC Contract order type: {}", type));
    VORN_CO_TRY_VOID(params::validate_enum(params, "openType", {"1", "2"}));
    VORN_CO_TRY_VOID(params::validate_enum(params, "positionMode", {"1", "2"}));
    VORN_CO_TRY_VOID(params::validate_enum(params, "lossTrend", {"1", "2", "3"}));
    VORN_CO_TRY_VOID(params::validate_enum(params, "profitTrend", {"1", "2", "3"}));
    VORN_CO_TRY_VOID(params::validate_enum(params, "priceProtect", {"0", "1"}));
    VORN_CO_TRY_VOID(params::validate_enum(params, "bboTypeNum", {"0", "1", "2", "3", "4"}));
    VORN_CO_TRY_VOID(params::validate_enum(params, "stpMode", {"0", "1", "2", "3"}));
    if (side == "1" || side == "3") {
        const auto leverage = p.get("leverage");
        if (!leverage || leverage->empty()) {
            co_return fail_message(
                "missing required parameter: leverage (required for MEXC Contract opening orders, side 1 or 3)");
        }
    }
    if (type != "5") VORN_CO_TRY_VOID(p.required("price"));
    json::Object body = p.body(kOrderKeys, kOrderNumeric, kOrderBoolean);
    VORN_CO_TRY_VOID(c.insert_required_product_symbol(body, params, kContractSeparator));
    if (!op.side.empty()) params::insert_number(body, "side", op.side[0] - '0');
    if (!op.type.empty()) params::insert_number(body, "type", op.type[0] - '0');
    if (type == "5" && !body.contains("price")) body.insert_or_assign("price", json::Value("0"));
    co_return co_await post(c, op, json::Value(std::move(body)));
}

Served amend_limit(const MexcClient& c, const Operation& op, Params params) {
    const MexcParams p(params);
    VORN_CO_TRY_VOID(p.ensure_allowed({"orderId", "price", "vol"}));
    for (N name : {N("orderId"), N("price"), N("vol")}) VORN_CO_TRY_VOID(p.required(name));
    constexpr std::array<N, 3> keys{"orderId", "price", "vol"};
    constexpr std::array<N, 1> numeric{"orderId"};
    co_return co_await post(c, op, json::Value(p.body(keys, numeric, kNone)));
}

Served chase_limit(const MexcClient& c, const Operation& op, Params params) {
    const MexcParams p(params);
    VORN_CO_TRY_VOID(p.ensure_allowed({"orderId"}));
    VORN_CO_TRY_VOID(p.required("orderId"));
    constexpr std::array<N, 1> keys{"orderId"};
    co_return co_await post(c, op, json::Value(p.body(keys, keys, kNone)));
}

// The first order_id, else the required orderId.
Result<std::string> order_id(const MexcParams& p, N first, N second) {
    if (auto id = p.get(first)) return std::string(*id);
    VORN_TRY(id, p.required(second));
    return std::string(id);
}

Served cancel_order(const MexcClient& c, const Operation& op, Params params) {
    const MexcParams p(params);
    VORN_CO_TRY_VOID(p.ensure_allowed({"order_id", "orderId"}));
    VORN_CO_TRY(id, order_id(p, "order_id", "orderId"));
    json::Array ids;
    ids.emplace_back(std::move(id));
    co_return co_await post(c, op, json::Value(std::move(ids)));
}

Served cancel_orders(const MexcClient& c, const Operation& op, Params params) {
    const MexcParams p(params);
    VORN_CO_TRY_VOID(p.ensure_allowed({"orders"}));
    VORN_CO_TRY(orders, p.json_required("orders"));
    const json::Array* list = orders.if_array();
    if (!list) co_return fail_message("orders must be a JSON array.");
    if (list->empty() || list->size() > 50) co_return fail_message("MEXC Contract cancellation requires 1 to 50 order IDs");
    json::Array ids;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const json::Value& element = (*list)[i];
        if (element.is_string() || element.is_number()) {
            ids.push_back(element);
        } else if (const json::Object* object = element.if_object()) {
            if (object->size() != 1 || !object->find("orderId")) {
                co_return fail_message(fill("MEXC Contract cancellation object at index {} must contain only orderId",
                                            std::to_string(i)));
            }
            ids.push_back(*object->find("orderId"));
        } else {
            co_return fail_message(fill("MEXC Contract cancellation order ID at index {} must be a string or integer",
                                        std::to_string(i)));
        }
    }
    co_return co_await post(c, op, json::Value(std::move(ids)));
}

Served cancel_all_orders(const MexcClient& c, const Operation& op, Params params) {
    VORN_CO_TRY_VOID(MexcParams(params).ensure_allowed({"product_symbol", "symbol"}));
    json::Object body;
    VORN_CO_TRY_VOID(c.insert_product_symbol(body, params, kContractSeparator));
    if (!body.contains("symbol")) body.insert_or_assign("symbol", json::Value(""));
    co_return co_await post(c, op, json::Value(std::move(body)));
}

Served cancel_with_external(const MexcClient& c, const Operation& op, Params params) {
    const MexcParams p(params);
    VORN_CO_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "externalOid"}));
    VORN_CO_TRY(external, p.required("externalOid"));
    json::Object order;
    order.insert_or_assign("externalOid", json::Value(std::string(external)));
    VORN_CO_TRY_VOID(c.insert_required_product_symbol(order, params, kContractSeparator));
    json::Array body;
    body.emplace_back(std::move(order));
    co_return co_await post(c, op, json::Value(std::move(body)));
}

Served by_external_id(const MexcClient& c, const Operation& op, Params params) {
    const MexcParams p(params);
    VORN_CO_TRY_VOID(p.ensure_allowed({"orders"}));
    VORN_CO_TRY(orders, p.json_required("orders"));
    json::Array* list = orders.if_array();
    if (!list || list->empty()) co_return fail_message("orders requires a nonempty JSON array");
    std::set<std::pair<std::string, std::string>> seen;
    for (auto& element : *list) {
        json::Object* order = element.if_object();
        if (!order) co_return fail_message("order must be an object");
        for (std::size_t k = 0; k < order->size(); ++k) {
            const std::string& key = order->key(k);
            if (key != "symbol" && key != "externalOid" && key != "product_symbol") {
                co_return fail_message("invalid external order fields");
            }
        }
        if (order->contains("symbol") && order->contains("product_symbol")) {
            co_return fail_message("invalid external order fields");
        }
        std::optional<json::Value> taken = order->erase("product_symbol");
        if (!taken) taken = order->erase("symbol");
        if (!taken) co_return fail_message("symbol is required");
        const std::string* text = taken->if_string();
        if (!text || text::blank(*text)) co_return fail_message("symbol must be a nonempty string");
        VORN_CO_TRY(symbol, c.exchange_symbol(*text, kContractSeparator));
        const json::Value* external = order->find("externalOid");
        const std::string* external_text = external ? external->if_string() : nullptr;
        if (!external_text || text::blank(*external_text)) {
            co_return fail_message("externalOid must be a nonempty string");
        }
        if (!seen.emplace(symbol, *external_text).second) co_return fail_message("duplicate external order identifier");
        order->insert_or_assign("symbol", json::Value(std::move(symbol)));
    }
    co_return co_await post(c, op, std::move(orders));
}

Served order_by_id(const MexcClient& c, const Operation& op, Params params) {
    const MexcParams p(params);
    VORN_CO_TRY_VOID(p.ensure_allowed({"order_id", "orderId"}));
    VORN_CO_TRY(id, order_id(p, "order_id", "orderId"));
    VORN_CO_TRY(segment, params::path_segment("order_id", id));
    co_return co_await c.contract_get(concat(op.path, "/", segment), Params{});
}

Served order_by_external_id(const MexcClient& c, const Operation& op, Params params) {
    const MexcParams p(params);
    VORN_CO_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "external_oid", "externalOid"}));
    VORN_CO_TRY(symbol, c.required_contract_symbol(params));
    VORN_CO_TRY(id, order_id(p, "external_oid", "externalOid"));
    VORN_CO_TRY(symbol_segment, params::path_segment("symbol", symbol));
    VORN_CO_TRY(id_segment, params::path_segment("external_oid", id));
    co_return co_await c.contract_get(concat(op.path, "/", symbol_segment, "/", id_segment), Params{});
}

Served orders_by_ids(const MexcClient& c, const Operation& op, Params params) {
    const MexcParams p(params);
    VORN_CO_TRY_VOID(p.ensure_allowed({"order_ids"}));
    VORN_CO_TRY(ids, p.required("order_ids"));
    std::string joined = trade::comma_separated(ids);
    if (std::count(joined.begin(), joined.end(), ',') + 1 > 50) {
        co_return fail_message("MEXC batch order query supports at most 50 order IDs");
    }
    Params out;
    out.emplace_back("order_ids", std::move(joined));
    co_return co_await c.contract_get(std::string(op.path), std::move(out));
}

Served open_orders(const MexcClient& c, const Operation& op, Params params) {
    const MexcParams p(params);
    VORN_CO_TRY_VOID(p.ensure_allowed({"product_symbol", "symbol", "page_num", "page_size"}));
    VORN_CO_TRY_VOID(params::validate_u64_range(params, "page_num", 1, kNoMax));
    VORN_CO_TRY_VOID(params::validate_u64_range(params, "page_size", 1, 100));
    std::string path(op.path);
    if (p.has("product_symbol") || p.has("symbol")) {
        VORN_CO_TRY(symbol, c.required_contract_symbol(params));
        VORN_CO_TRY(segment, params::path_segment("symbol", symbol));
        path = concat(path, "/", segment);
    }
    Params out = p.only({"page_num", "page_size"});
    params::add_pagination_defaults(out);
    co_return co_await c.contract_get(std::move(path), std::move(out));
}

// Copied pairs, then the symbol (optional or required), then page defaults.
template <std::uint64_t MaxSize, bool RequiredSymbol>
Served paged_query(const MexcClient& c, const Operation& op, Params params) {
    const MexcParams p(params);
    VORN_CO_TRY_VOID(p.ensure_allowed(op.allowed));
    VORN_CO_TRY_VOID(params::validate_u64_range(params, "page_num", 1, kNoMax));
    VORN_CO_TRY_VOID(params::validate_u64_range(params, "page_size", 1, MaxSize));
    std::vector<N> copied;
    for (N name : op.allowed) {
        if (name != "product_symbol" && name != "symbol") copied.push_back(name);
    }
    Params out = p.only(copied);
    if constexpr (RequiredSymbol) {
        VORN_CO_TRY_VOID(c.push_required_product_symbol(out, params, kContractSeparator));
    } else {
        VORN_CO_TRY_VOID(c.push_product_symbol(out, params, kContractSeparator));
    }
    params::add_pagination_defaults(out);
    co_return co_await c.contract_get(std::string(op.path), std::move(out));
}

Served fee_or_closed(const MexcClient& c, const Operation& op, Params params) {
    const bool fees = op.name == "get_contract_fee_details";
    const MexcParams p(params);
    VORN_CO_TRY_VOID(p.ensure_allowed(op.allowed));
    if (p.has("product_symbol") && p.has("symbol")) {
        co_return fail_message("symbol and product_symbol are mutually exclusive");
    }
    auto symbol = p.get("symbol");
    if (!symbol) symbol = p.get("product_symbol");
    if (!symbol || text::blank(*symbol)) co_return fail_message("symbol is required");
    VORN_CO_TRY_VOID(params::validate_u64_range(params, "page_num", 1, kNoMax));
    VORN_CO_TRY_VOID(params::validate_u64_range(params, "page_size", 1, fees ? 100 : 1000));
    VORN_CO_TRY_VOID(params::validate_u64_range(params, "start_time", 0, kNoMax));
    VORN_CO_TRY_VOID(params::validate_u64_range(params, "end_time", 0, kNoMax));
    if (auto start = p.get("start_time"), end = p.get("end_time"); start && end) {
        const std::uint64_t s = *params::parse_unsigned(*start);
        const std::uint64_t e = *params::parse_unsigned(*end);
        if (e < s || (fees && e - s > 7776000000ULL)) co_return fail_message("invalid time range");
    }
    if (fees) {
        if (auto ids = p.get("ids")) {
            std::size_t count = 0;
            bool ok = true;
            std::size_t start = 0;
            for (;;) {
                const std::size_t comma = ids->find(',', start);
                const std::string_view part =
                    ids->substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
                ++count;
                const auto value = params::parse_unsigned(part);
                if (!value || *value == 0 || part.front() == '+') ok = false;
                if (comma == std::string_view::npos) break;
                start = comma + 1;
            }
            if (!ok || count > 20) co_return fail_message("ids requires 1 to 20 positive deal IDs");
        }
    }
    std::vector<N> copied;
    if (fees) copied.push_back("ids");
    for (N name : {N("start_time"), N("end_time"), N("page_num"), N("page_size")}) copied.push_back(name);
    Params out = p.only(copied);
    VORN_CO_TRY_VOID(c.push_product_symbol(out, params, kContractSeparator));
    co_return co_await c.contract_get(std::string(op.path), std::move(out));
}

Served empty_post(const MexcClient& c, const Operation& op, Params params) {
    VORN_CO_TRY_VOID(MexcParams(params).ensure_allowed(kNone));
    co_return co_await post(c, op, json::Value(json::Object{}));
}

Served empty_get(const MexcClient& c, const Operation& op, Params params) {
    VORN_CO_TRY_VOID(MexcParams(params).ensure_allowed(kNone));
    co_return co_await c.contract_get(std::string(op.path), Params{});
}

constexpr std::array<N, 9> kHistoryOrders{"product_symbol", "symbol", "states", "category", "start_time",
                                          "end_time", "page_num", "page_size", "orderId"};
constexpr std::array<N, 6> kClosedOrders{"product_symbol", "symbol", "start_time", "end_time", "page_num",
                                         "page_size"};
constexpr std::array<N, 7> kFeeDetails{"product_symbol", "symbol", "ids", "start_time", "end_time", "page_num",
                                       "page_size"};

constexpr auto G = HttpMethod::Get;
constexpr auto P = HttpMethod::Post;
constexpr N kCreate = "/api/v1/private/order/create";

const Operation kContractOperations[] = {
    {"place_contract_order", &contract_order, false, P, kCreate, {}, "", ""},
    {"place_contract_limit_order", &contract_order, false, P, kCreate, {}, "", "1"},
    {"place_contract_limit_buy_order", &contract_order, false, P, kCreate, {}, "1", "1"},
    {"place_contract_limit_sell_order", &contract_order, false, P, kCreate, {}, "3", "1"},
    {"place_contract_market_order", &contract_order, false, P, kCreate, {}, "", "5"},
    {"place_contract_market_buy_order", &contract_order, false, P, kCreate, {}, "1", "5"},
    {"place_contract_market_sell_order", &contract_order, false, P, kCreate, {}, "3", "5"},
    {"place_contract_post_only_order", &contract_order, false, P, kCreate, {}, "", "2"},
    {"place_contract_post_only_buy_order", &contract_order, false, P, kCreate, {}, "1", "2"},
    {"place_contract_post_only_sell_order", &contract_order, false, P, kCreate, {}, "3", "2"},
    {"amend_contract_limit_order", &amend_limit, false, P, "/api/v1/private/order/change_limit_order", {}},
    {"chase_contract_limit_order", &chase_limit, false, P, "/api/v1/private/order/chase_limit_order", {}},
    {"cancel_contract_order", &cancel_order, false, P, "/api/v1/private/order/cancel", {}},
    {"cancel_contract_orders", &cancel_orders, false, P, "/api/v1/private/order/cancel", {}},
    {"cancel_all_contract_orders", &cancel_all_orders, false, P, "/api/v1/private/order/cancel_all", {}},
    {"cancel_contract_order_with_external_id", &cancel_with_external, false, P,
     "/api/v1/private/order/cancel_with_external", {}},
    {"cancel_contract_batch_orders_by_external_id", &by_external_id, false, P,
     "/api/v1/private/order/batch_cancel_with_external", {}},
    {"get_contract_batch_orders_by_external_id", &by_external_id, false, P,
     "/api/v1/private/order/batch_query_with_external", {}},
    {"get_contract_order", &order_by_id, false, G, "/api/v1/private/order/get", {}},
    {"get_contract_orders", &orders_by_ids, false, G, "/api/v1/private/order/batch_query", {}},
    {"get_contract_order_by_external_id", &order_by_external_id, false, G, "/api/v1/private/order/external", {}},
    {"get_contract_open_orders", &open_orders, false, G, "/api/v1/private/order/list/open_orders", {}},
    {"get_contract_history_orders", &paged_query<100, false>, false, G, "/api/v1/private/order/list/history_orders",
     kHistoryOrders},
    {"get_contract_closed_orders", &fee_or_closed, false, G, "/api/v1/private/order/list/close_orders",
     kClosedOrders},
    {"get_contract_order_deals", &paged_query<1000, true>, false, G, "/api/v1/private/order/list/order_deals/v3",
     kClosedOrders},
    {"get_contract_order_deal_details", &order_by_id, false, G, "/api/v1/private/order/deal_details", {}},
    {"get_contract_open_order_count", &empty_post, false, P, "/api/v1/private/order/open_order_total_count", {}},
    {"get_contract_fee_details", &fee_or_closed, false, G, "/api/v1/private/order/fee_details", kFeeDetails},
    {"get_contract_30_day_fee_statistics", &empty_get, false, G,
     "/api/v1/private/account/asset_book/order_deal_fee/total", {}},
};

}  // namespace

std::span<const Operation> contract_trade_operations() { return kContractOperations; }

}  // namespace vorn::exchanges::mexc
