// Batches of orders in one signed POST.
//
// The batch orders (place and cancel on classic spot, classic futures and
// the unified account) take their list as JSON text and send it as read:
// Bitget checks the orders. The batch controls (unified-account batch
// modify, spot batch cancel-replace and the margin batches) check the whole
// batch first: its size, every entry's fields, the symbols (translated in
// place), one category per batch, no order twice, and the single-order rules
// of the trading controls and the endpoint table.

#include <cmath>
#include <set>
#include <utility>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/bitget/families.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::bitget {

namespace {

using params::schema_invalid;

// ---- batch orders ----

Planned classic_batch(const BitgetClient& client, const BitgetParams& params, std::string_view path,
                      std::string_view fields) {
    json::Value body = params.body(NameList(fields));
    VORN_TRY_VOID(client.insert_product_symbol(body.as_object(), params));
    VORN_TRY(list, params.json_required("orderList"));
    params::insert_optional_value(body.as_object(), "orderList", std::move(list));
    return BitgetCall::post(path, body);
}

Planned place_spot_batch(const BitgetClient& client, const FamilyOp& op, const BitgetParams& params) {
    return classic_batch(client, params, op.path, "batchMode");
}

Planned place_futures_batch(const BitgetClient& client, const FamilyOp& op, const BitgetParams& params) {
    json::Value body = params.body(NameList("productType marginMode marginCoin"));
    for (std::string_view name : {"productType", "marginMode", "marginCoin"}) VORN_TRY_VOID(params.required(name));
    VORN_TRY_VOID(client.insert_required_product_symbol(body.as_object(), params));
    VORN_TRY(list, params.json_required("orderList"));
    params::insert_optional_value(body.as_object(), "orderList", std::move(list));
    return BitgetCall::post(op.path, body);
}

Planned cancel_futures_batch(const BitgetClient& client, const FamilyOp& op, const BitgetParams& params) {
    json::Value body = params.body(NameList("productType marginCoin"));
    VORN_TRY_VOID(params.required("productType"));
    VORN_TRY_VOID(client.insert_product_symbol(body.as_object(), params));
    VORN_TRY(list, params.json_optional("orderIdList"));
    params::insert_optional_value(body.as_object(), "orderIdList", std::move(list));
    return BitgetCall::post(op.path, body);
}

Planned uta_batch(const BitgetClient&, const FamilyOp& op, const BitgetParams& params) {
    VORN_TRY(list, params.json_required("orderList"));
    return BitgetCall::post(op.path, list);
}

const FamilyOp kBatchOrderOps[] = {
    {.name = "place_spot_batch_orders", .method = HttpMethod::Post, .path = "/api/v2/spot/trade/batch-orders",
     .plan = place_spot_batch},
    {.name = "cancel_spot_batch_orders", .method = HttpMethod::Post, .path = "/api/v2/spot/trade/batch-cancel-order",
     .plan = place_spot_batch},
    {.name = "place_futures_batch_orders", .method = HttpMethod::Post, .path = "/api/v2/mix/order/batch-place-order",
     .plan = place_futures_batch},
    {.name = "cancel_futures_batch_orders", .method = HttpMethod::Post, .path = "/api/v2/mix/order/batch-cancel-orders",
     .plan = cancel_futures_batch},
    {.name = "place_uta_batch_orders", .method = HttpMethod::Post, .path = "/api/v3/trade/place-batch",
     .plan = uta_batch},
    {.name = "cancel_uta_batch_orders", .method = HttpMethod::Post, .path = "/api/v3/trade/cancel-batch",
     .plan = uta_batch},
};

// ---- batch controls ----

enum class Mode : std::uint8_t { UtaModify, SpotCancelReplace, MarginPlace, MarginCancel };

struct Control {
    Mode mode;
    std::string_view parameter;  // the batch's parameter name
    std::size_t max;             // 0: no upper bound
};

Control control_of(std::string_view name) {
    if (name == "modify_uta_batch_orders") return {Mode::UtaModify, "orders", 20};
    if (name == "batch_cancel_replace_spot_orders") return {Mode::SpotCancelReplace, "orderList", 50};
    if (name.starts_with("place_")) return {Mode::MarginPlace, "orderList", 0};
    return {Mode::MarginCancel, "orderIdList", 0};
}

bool is_margin(Mode m) { return m == Mode::MarginPlace || m == Mode::MarginCancel; }

constexpr std::string_view kUtaModifyKeys[] = {"symbol", "category", "orderId", "clientOid", "requestId",
                                               "qty",    "price",    "autoCancel", "pxAmendType"};
constexpr std::string_view kCancelReplaceKeys[] = {"symbol",     "price",        "size",
                                                   "clientOid",  "orderId",      "newClientOid",
                                                   "presetTakeProfitPrice", "executeTakeProfitPrice",
                                                   "presetStopLossPrice",   "executeStopLossPrice"};
constexpr std::string_view kMarginCancelKeys[] = {"symbol", "orderId", "clientOid"};
constexpr std::string_view kCategories[] = {"USDT-FUTURES", "COIN-FUTURES", "USDC-FUTURES", "MARGIN", "SPOT"};

// (true, orderId) when an orderId is given (any value), else (false, a
// non-blank clientOid).
Result<std::pair<bool, std::string>> identifier(const Params& entry) {
    const BitgetParams view(entry);
    if (auto id = view.get("orderId")) return std::pair<bool, std::string>(true, std::string(*id));
    VORN_TRY(client_oid, params::schema_required(entry, "clientOid"));
    return std::pair<bool, std::string>(false, std::string(client_oid));
}

bool client_oid_ok(std::string_view text) {
    if (text.size() > 32) return false;
    for (unsigned char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '.' || c == '/' || c == ':' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// The entry's members as (name, text) pairs in key order: non-blank strings,
// and for the UTA modify a requestId below 10^18 as its digits.
Result<Params> entry_pairs(const json::Object& entry, Mode mode) {
    Params out;
    out.reserve(entry.size() + 1);
    for (std::size_t i = 0; i < entry.size(); ++i) {
        const std::string& key = entry.key(i);
        const json::Value& value = entry.value(i);
        if (mode == Mode::UtaModify && key == "requestId") {
            const auto n = value.is_number() ? value.as_u64() : std::nullopt;
            if (!n || *n >= 1'000'000'000'000'000'000ULL) {
                return fail(schema_invalid("requestId must be a number of at most 18 digits"));
            }
            out.emplace_back(key, std::to_string(*n));
            continue;
        }
        const std::string* text = value.if_string();
        if (!text || text::blank(*text)) return fail(schema_invalid("order fields must be nonempty strings"));
        out.emplace_back(key, *text);
    }
    return out;
}

// Translates the entry's symbol in place: a product_symbol becomes a symbol
// (appended), a dashed symbol keeps its place with the Bitget symbol.
Status translate_entry_symbol(const BitgetClient& client, json::Object& entry) {
    if (entry.contains("product_symbol")) {
        std::optional<json::Value> product = entry.erase("product_symbol");
        if (entry.contains("symbol")) return fail(schema_invalid("provide either symbol or product_symbol"));
        const std::string* text = product->if_string();
        if (!text) return fail(schema_invalid("product_symbol must be text"));
        VORN_TRY(symbol, client.exchange_symbol(*text));
        entry.push_back("symbol", json::Value(std::move(symbol)));
        return {};
    }
    if (json::Value* symbol = entry.find("symbol")) {
        const std::string* text = symbol->if_string();
        if (text && text->find('-') != std::string::npos) {
            VORN_TRY(mapped, client.exchange_symbol(*text));
            *symbol = json::Value(std::move(mapped));
        }
    }
    return {};
}

Status nonnegative_prices(const BitgetParams& entry) {
    for (std::string_view name :
         {"presetTakeProfitPrice", "executeTakeProfitPrice", "presetStopLossPrice", "executeStopLossPrice"}) {
        const auto value = entry.get(name);
        if (!value) continue;
        const auto number = exchange::parse_f64(*value);
        if (!number || !std::isfinite(*number) || *number < 0) {
            return fail(schema_invalid("TP/SL prices must be nonnegative decimals"));
        }
    }
    return {};
}

struct BatchState {
    std::optional<std::string> category;
    std::set<std::pair<std::string, std::pair<bool, std::string>>> seen;
};

Status check_uta_modify(const Params& entry, BatchState& state) {
    const BitgetParams view(entry);
    VORN_TRY_VOID(view.ensure_allowed(kUtaModifyKeys, false));
    VORN_TRY(symbol, params::schema_required(entry, "symbol"));
    VORN_TRY(category, params::schema_required(entry, "category"));
    bool known = false;
    for (std::string_view c : kCategories) known = known || c == category;
    if (!known) return fail(schema_invalid("unsupported category"));
    if (state.category && *state.category != category) {
        return fail(schema_invalid("all orders must use the same category"));
    }
    state.category = std::string(category);
    VORN_TRY(id, identifier(entry));
    if (!state.seen.emplace(std::string(symbol), std::move(id)).second) {
        return fail(schema_invalid("an order may appear only once per batch"));
    }
    if (!view.has("qty") && !view.has("price")) return fail(schema_invalid("qty or price is required for amendment"));
    if (auto client_oid = view.get("clientOid"); client_oid && !client_oid_ok(*client_oid)) {
        return fail(schema_invalid("invalid clientOid"));
    }
    return trading_controls::validate("modify_uta_order", entry);
}

Status check_cancel_replace(const Params& entry) {
    const BitgetParams view(entry);
    VORN_TRY_VOID(view.ensure_allowed(kCancelReplaceKeys, false));
    for (std::string_view name : {"symbol", "price", "size"}) VORN_TRY_VOID(params::schema_required(entry, name));
    VORN_TRY_VOID(trading_controls::validate("cancel_replace_spot_order", entry));
    return nonnegative_prices(view);
}

Planned batch_control(const BitgetClient& client, const FamilyOp& op, const BitgetParams& params) {
    const Control control = control_of(op.name);
    const bool margin = is_margin(control.mode);
    if (margin) {
        const std::string_view allowed[] = {control.parameter, "symbol"};
        VORN_TRY_VOID(params.ensure_allowed(allowed, true));
    } else {
        const std::string_view allowed[] = {control.parameter};
        VORN_TRY_VOID(params.ensure_allowed(allowed, false));
    }
    VORN_TRY(batch, params.json_required(control.parameter));
    json::Array* entries = batch.if_array();
    if (!entries) return fail(schema_invalid("batch must be an array"));
    if (entries->empty() || (control.max != 0 && entries->size() > control.max)) {
        return fail(schema_invalid("batch size exceeds the documented bounds"));
    }
    std::string top_symbol;
    if (margin) {
        auto given = params.get("product_symbol");
        if (!given) given = params.get("symbol");
        if (!given || text::blank(*given)) return fail(schema_invalid("symbol is required"));
        VORN_TRY(mapped, client.exchange_symbol(*given));
        top_symbol = std::move(mapped);
    }
    BatchState state;
    for (json::Value& item : *entries) {
        json::Object* entry = item.if_object();
        if (!entry) return fail(schema_invalid("batch entries must be objects"));
        VORN_TRY_VOID(translate_entry_symbol(client, *entry));
        if (margin && entry->contains("symbol")) {
            return fail(schema_invalid("margin batches specify symbol at the top level"));
        }
        VORN_TRY(pairs, entry_pairs(*entry, control.mode));
        if (margin) pairs.emplace_back("symbol", top_symbol);
        switch (control.mode) {
        case Mode::MarginCancel:
            VORN_TRY_VOID(BitgetParams(pairs).ensure_allowed(kMarginCancelKeys, false));
            VORN_TRY_VOID(identifier(pairs));
            break;
        case Mode::MarginPlace:
            VORN_TRY_VOID(schema_requests::validate_margin_order_fields(pairs));
            break;
        case Mode::UtaModify:
            VORN_TRY_VOID(check_uta_modify(pairs, state));
            break;
        case Mode::SpotCancelReplace:
            VORN_TRY_VOID(check_cancel_replace(pairs));
            break;
        }
    }
    if (control.mode == Mode::UtaModify) return BitgetCall::post(op.path, batch);
    json::Object body;
    if (margin) body.push_back("symbol", json::Value(std::move(top_symbol)));
    body.push_back(std::string(control.parameter), std::move(batch));
    return BitgetCall::post(op.path, json::Value(std::move(body)));
}

const FamilyOp kBatchControlOps[] = {
    {.name = "modify_uta_batch_orders", .method = HttpMethod::Post, .path = "/api/v3/trade/batch-modify-order",
     .plan = batch_control},
    {.name = "batch_cancel_replace_spot_orders", .method = HttpMethod::Post,
     .path = "/api/v2/spot/trade/batch-cancel-replace-order", .plan = batch_control},
    {.name = "place_cross_margin_batch_orders", .method = HttpMethod::Post,
     .path = "/api/v2/margin/crossed/batch-place-order", .plan = batch_control},
    {.name = "place_isolated_margin_batch_orders", .method = HttpMethod::Post,
     .path = "/api/v2/margin/isolated/batch-place-order", .plan = batch_control},
    {.name = "cancel_cross_margin_batch_orders", .method = HttpMethod::Post,
     .path = "/api/v2/margin/crossed/batch-cancel-order", .plan = batch_control},
    {.name = "cancel_isolated_margin_batch_orders", .method = HttpMethod::Post,
     .path = "/api/v2/margin/isolated/batch-cancel-order", .plan = batch_control},
};

}  // namespace

std::span<const FamilyOp> batch_order_ops() { return kBatchOrderOps; }
std::span<const FamilyOp> batch_control_ops() { return kBatchControlOps; }

}  // namespace vorn::exchanges::bitget
