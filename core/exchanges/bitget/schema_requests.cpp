// The generated endpoint table (tables/endpoints_*.json, 223 rows in
// thirteen documents): account settings, grid bots, conversion, deposits,
// earn and loans, margin, market data, sub-accounts, positions, transfers
// and withdrawal queries. A row's fields are every parameter it accepts (the
// required ones marked, a row with a symbol field also accepting
// product_symbol); its own members are "arrays" (POST parameters sent as JSON
// arrays), "limit" (the largest page size), "days" (the longest time range),
// "grid" (a grid bot: the grid rules and the grid arrays of the body),
// "futures_grid_type" (gridType is required unless category is SPOT) and
// "conversion" (the conversion amounts and two different coins).
//
// A request checks the names, the symbol, the required and the given values,
// the grid rules, the row's choices and groups and the value rules of
// `schema_requests::validate`, in that order, before anything is sent.

#include <algorithm>
#include <cmath>
#include <vector>

#include "decimal/decimal.hpp"
#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/bitget/families.hpp"
#include "kit/schema/defect.hpp"
#include "kit/schema/schema.hpp"
#include "kit/table/engine.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::bitget {

const exchange::table::Table& endpoint_table() {
    static const exchange::table::Table& table = exchange::table::exchange_table(kExchange, "endpoints_");
    return table;
}

namespace {

// The endpoint rows' texts: the names as the families say them, the value
// rules' unsigned integers and enumerations in Bitget's form.
constexpr exchange::ParamTexts kRowTexts{
    .unknown = kParamTexts.unknown,
    .integer = "Bitget: {} must be an unsigned integer",
    .one_of = "Bitget: unsupported {}",
    .invalid = kParamTexts.invalid,
};

}  // namespace

namespace schema_requests {

namespace {

using params::schema_invalid;
using params::schema_required;
using text::blank;

using params::first;

Status choices_of(const Params& params, std::string_view name, std::initializer_list<std::string_view> allowed) {
    return choices(params, name, std::span(allowed.begin(), allowed.size()));
}

// Present and not blank, else "Bitget: {} is required".
Status needs(const Params& params, std::string_view name) {
    VORN_TRY_VOID(schema_required(params, name));
    return {};
}

bool ascii_letters(std::string_view text) {
    for (char c : text) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    }
    return true;
}

constexpr std::string_view kClassicSeven[] = {"spot",         "p2p",           "coin_futures",   "usdt_futures",
                                              "usdc_futures", "crossed_margin", "isolated_margin"};
constexpr std::string_view kUnifiedEight[] = {"spot",           "p2p",            "coin_futures", "usdt_futures",
                                              "usdc_futures",   "crossed_margin", "isolated_margin", "uta"};
constexpr std::string_view kSubAccountSeven[] = {"spot",         "p2p",           "coin_futures", "usdt_futures",
                                                 "usdc_futures", "crossed_margin", "uta"};

struct StringList {
    std::string_view name;
    std::size_t max;
    std::vector<std::string_view> allowed;  // empty: any text
};

Status string_lists(const Params& params, const Row& row) {
    static const StringList lists[] = {
        {"permissions", 2, {"uta_mgt", "uta_trade"}},
        {"permList", 4, {"read", "spot_trade", "margin_trade", "contract_trade"}},
        {"ips", 30, {}},
        {"ipList", 30, {}},
        {"uids", 50, {}},
    };
    const auto arrays = row.texts("arrays");
    for (const StringList& list : lists) {
        const auto value = first(params, list.name);
        if (!value || std::find(arrays.begin(), arrays.end(), list.name) == arrays.end()) continue;
        auto parsed = json::parse_raw(*value);
        if (!parsed) return fail(schema_invalid("invalid list JSON"));
        VORN_TRY_VOID(validate_string_list(*parsed, list.name, list.max, list.allowed));
    }
    return {};
}

// The enumerations that follow a row's earlier rules or another field's
// choices out of field order; the others are the rows' choices.
Status enumerated(const Params& params) {
    VORN_TRY_VOID(choices_of(params, "posSide", {"long", "short"}));
    VORN_TRY_VOID(choices_of(params, "autoMargin", {"on", "off"}));
    VORN_TRY_VOID(choices_of(params, "loanType", {"normal", "autoLoan", "autoRepay", "autoLoanAndRepay"}));
    VORN_TRY_VOID(choices_of(params, "force", {"gtc", "post_only", "fok", "ioc"}));
    return choices_of(params, "stpMode", {"none", "cancel_taker", "cancel_maker", "cancel_both"});
}

Status decimals(const Params& params) {
    for (std::string_view name : {"price", "size", "openAmount", "openPrice", "leverage", "amount", "borrowAmount",
                                  "repayAmount", "baseSize", "quoteSize"}) {
        if (const auto v = first(params, name)) VORN_TRY_VOID(schema::decode(name, *v, "decimal"));
    }
    return {};
}

Status page_bounds(const Params& params, const Row& row) {
    const auto limit = row_limit(row);
    for (std::string_view name : {"limit", "pageSize"}) {
        VORN_TRY(n, integer(params, name));
        if (n && (*n < 1 || (limit && *n > *limit))) {
            return fail(schema_invalid(concat(name, " is outside the documented range")));
        }
    }
    VORN_TRY(page, integer(params, "pageNum"));
    if (page && *page < 1) return fail(schema_invalid("pageNum is outside the documented range"));
    return {};
}

Status time_range(const Params& params, const Row& row) {
    VORN_TRY(start, integer(params, "startTime"));
    VORN_TRY(end, integer(params, "endTime"));
    if (start && end) {
        const auto days = row_days(row);
        if (*end < *start || (days && *end - *start > *days * 86'400'000ULL)) {
            return fail(schema_invalid("time range exceeds the documented bounds"));
        }
    }
    return {};
}

Status transfer_type(const Params& params, std::string_view name, std::span<const std::string_view> allowed,
                     bool isolated_needs_symbol) {
    VORN_TRY_VOID(choices(params, name, allowed));
    const auto value = first(params, name);
    if (isolated_needs_symbol && value && *value == "isolated_margin") VORN_TRY_VOID(symbol(params));
    return {};
}

Status unified_transfer(std::string_view name, const Params& params) {
    std::span<const std::string_view> from = kUnifiedEight;
    std::span<const std::string_view> to = kUnifiedEight;
    static constexpr std::string_view kToMasterFrom[] = {"spot", "uta"};
    static constexpr std::string_view kToMasterTo[] = {"spot", "p2p", "uta"};
    if (name == "transfer_uta_sub_to_master") {
        from = kToMasterFrom;
        to = kToMasterTo;
    } else if (name == "transfer_uta_sub_account") {
        from = kSubAccountSeven;
        to = kSubAccountSeven;
    }
    const bool isolated = name == "transfer_uta_account";
    VORN_TRY_VOID(transfer_type(params, "fromType", from, isolated));
    VORN_TRY_VOID(transfer_type(params, "toType", to, isolated));
    const auto client_oid = first(params, "clientOid");
    if (client_oid && client_oid->size() > 64) return fail(schema_invalid("clientOid allows at most 64 characters"));
    return {};
}

bool eight_decimals_at_most(std::string_view text) {
    const std::size_t dot = text.find('.');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' ? i != dot : (c < '0' || c > '9')) return false;
    }
    return dot == std::string_view::npos || text.size() - dot - 1 <= 8;
}

bool nonblank(const Params& params, std::string_view name) {
    const auto v = first(params, name);
    return v && !blank(*v);
}

Status margin_operation(std::string_view name, const Params& params) {
    for (std::string_view amount : {"borrowAmount", "repayAmount"}) {
        const auto v = first(params, amount);
        if (v && !eight_decimals_at_most(*v)) {
            return fail(schema_invalid("borrowAmount and repayAmount allow at most 8 decimal places"));
        }
    }
    if (name.starts_with("place_") && name.ends_with("_order")) {
        const auto type = first(params, "orderType");
        if (type && *type == "limit" && !nonblank(params, "price")) return fail(schema_invalid("price is required"));
        const auto side = first(params, "side");
        if (side && *side == "buy") {
            if (!nonblank(params, "quoteSize")) return fail(schema_invalid("quoteSize is required"));
        } else if (!nonblank(params, "baseSize")) {
            return fail(schema_invalid("baseSize is required"));
        }
    }
    if (name.starts_with("cancel_")) {
        const auto order_id = first(params, "orderId");
        const auto client_oid = first(params, "clientOid");
        if (!(order_id && !order_id->empty()) && !(client_oid && !client_oid->empty())) {
            return fail(schema_invalid("orderId or clientOid is required"));
        }
    }
    return {};
}

Status grid_rules(const Params& params, const Row& row) {
    for (std::string_view name : {"minPrice", "maxPrice", "size", "leverage", "reservedMargin"}) {
        const auto v = first(params, name);
        if (v && !decimal::is_positive_plain_decimal(*v)) {
            return fail(schema_invalid("grid prices and amounts must be positive decimals"));
        }
    }
    const auto min_price = first(params, "minPrice");
    const auto max_price = first(params, "maxPrice");
    if (min_price && max_price) {
        const double lo = exchange::parse_f64(*min_price).value_or(0.0);
        const double hi = exchange::parse_f64(*max_price).value_or(0.0);
        if (lo >= hi) return fail(schema_invalid("grid minPrice must be below maxPrice"));
    }
    if (const auto grid_num = first(params, "gridNum")) {
        const auto n = exchange::parse_u64(*grid_num);
        if (!n || *n == 0) return fail(schema_invalid("gridNum must be positive"));
    }
    if (const auto mode = first(params, "gridOrderMode"); mode && *mode != "geometric" && *mode != "arithmetic") {
        return fail(schema_invalid("invalid gridOrderMode"));
    }
    if (row.flag("futures_grid_type")) {
        const auto category = first(params, "category");
        if (!(category && *category == "SPOT") && !first(params, "gridType")) {
            return fail(schema_invalid("gridType is required for futures"));
        }
    }
    return {};
}

// ---- the values of a POST body ----

Result<json::Value> position_list(std::string_view text) {
    auto parsed = json::parse_raw(text);
    if (!parsed) return fail(schema_invalid("invalid positionList JSON"));
    const json::Array* positions = parsed->if_array();
    if (!positions) return fail(schema_invalid("positionList must be an array"));
    if (positions->empty() || positions->size() > 10) return fail(schema_invalid("positionList must contain 1..10 entries"));
    for (const json::Value& item : *positions) {
        const json::Object* position = item.if_object();
        if (!position) return fail(schema_invalid("position must be an object"));
        const auto text_of = [&](std::string_view key) -> const std::string* {
            const json::Value* v = position->find(key);
            return v ? v->if_string() : nullptr;
        };
        const std::string* symbol = text_of("symbol");
        const std::string* side = text_of("side");
        const std::string* qty = text_of("qty");
        const bool ok = position->size() == 3 && symbol && !symbol->empty() && side &&
                        (*side == "buy" || *side == "sell") && qty && decimal::is_positive_plain_decimal(*qty);
        if (!ok) return fail(schema_invalid("position requires native symbol, buy/sell side and positive decimal qty"));
    }
    return std::move(*parsed);
}

Result<json::Value> grid_array(std::string_view key, std::string_view text) {
    auto parsed = json::parse_raw(text);
    if (!parsed) return fail(schema_invalid("invalid grid array JSON"));
    const json::Array* items = parsed->if_array();
    if (!items || items->empty()) return fail(schema_invalid("grid array cannot be empty"));
    const bool investment = key == "investmentAmount";
    for (const json::Value& item : *items) {
        const json::Object* object = item.if_object();
        if (!object) return fail(schema_invalid("grid array entries must be objects"));
        for (std::size_t i = 0; i < object->size(); ++i) {
            const std::string& member = object->key(i);
            const bool allowed = investment ? (member == "coin" || member == "amount")
                                            : (member == "indicatorLength" || member == "threshold" ||
                                               member == "multiplier" || member == "interval");
            if (!allowed) return fail(schema_invalid("invalid grid object fields"));
        }
        for (std::size_t i = 0; i < object->size(); ++i) {
            const std::string* v = object->value(i).if_string();
            if (!v || v->empty()) return fail(schema_invalid("invalid grid object fields"));
        }
        if (investment) {
            const json::Value* amount = object->find("amount");
            if (object->size() != 2 || !amount || !decimal::is_positive_plain_decimal(amount->as_string())) {
                return fail(schema_invalid("investment requires coin and positive decimal amount"));
            }
        }
    }
    return std::move(*parsed);
}

Result<json::Value> string_list(const BitgetClient& client, std::string_view key, std::string_view text) {
    auto parsed = json::parse_raw(text);
    if (!parsed || !parsed->is_array()) return fail(schema_invalid("expected a JSON array"));
    json::Array& items = parsed->as_array();
    if (items.empty() || items.size() > 100) return fail(schema_invalid("list must contain 1 to 100 entries"));
    for (const json::Value& item : items) {
        const std::string* s = item.if_string();
        if (!s || blank(*s)) return fail(schema_invalid("list entries must be nonempty strings"));
    }
    if (key == "symbolList") {
        for (json::Value& item : items) {
            VORN_TRY(symbol, client.exchange_symbol(item.as_string()));
            item = json::Value(std::move(symbol));
        }
    }
    return std::move(*parsed);
}

// The accounts of batch_create_classic_sub_accounts, sent as the whole body.
Result<json::Value> sub_account_batch(const Params& params) {
    VORN_TRY(text, schema_required(params, "accounts"));
    auto parsed = json::parse_raw(text);
    if (!parsed) return fail(schema_invalid("invalid accounts JSON"));
    const json::Array* accounts = parsed->if_array();
    if (!accounts) return fail(schema_invalid("accounts must be an array"));
    if (accounts->empty() || accounts->size() > 5) return fail(schema_invalid("accounts must contain 1..5 entries"));
    static constexpr std::string_view kKeys[] = {"subAccountName", "passphrase", "label", "permList", "ipList"};
    static constexpr std::string_view kPermissions[] = {"read", "spot_trade", "margin_trade", "contract_trade"};
    std::vector<std::string_view> names;
    for (const json::Value& item : *accounts) {
        const json::Object* account = item.if_object();
        if (!account) return fail(schema_invalid("account must be an object"));
        for (std::size_t i = 0; i < account->size(); ++i) {
            if (std::find(std::begin(kKeys), std::end(kKeys), account->key(i)) == std::end(kKeys)) {
                return fail(schema_invalid("unknown sub-account field"));
            }
        }
        const json::Value* name_value = account->find("subAccountName");
        const std::string* name = name_value ? name_value->if_string() : nullptr;
        if (!name || name->size() != 8 || !ascii_letters(*name) ||
            std::find(names.begin(), names.end(), *name) != names.end()) {
            return fail(schema_invalid("sub-account names must be unique eight-letter aliases"));
        }
        names.push_back(*name);
        const json::Value* passphrase = account->find("passphrase");
        const std::string* pass = passphrase ? passphrase->if_string() : nullptr;
        VORN_TRY_VOID(validate_passphrase(pass ? std::string_view(*pass) : std::string_view()));
        const json::Value* label_value = account->find("label");
        const std::string* label = label_value ? label_value->if_string() : nullptr;
        if (!label) return fail(schema_invalid("label is required"));
        const std::size_t chars = text::char_count(*label);
        if (chars < 1 || chars > 20) return fail(schema_invalid("label must contain 1..20 characters"));
        const json::Value* perm = account->find("permList");
        VORN_TRY_VOID(validate_string_list(perm ? *perm : json::Value(), "permList", 4, kPermissions));
        if (const json::Value* ips = account->find("ipList")) VORN_TRY_VOID(validate_string_list(*ips, "ipList", 30, {}));
    }
    return std::move(*parsed);
}

}  // namespace

std::optional<std::uint64_t> row_limit(const Row& row) {
    const json::Value* v = row.source ? row.source->get("limit") : nullptr;
    return v ? v->as_u64() : std::nullopt;
}

std::optional<std::uint64_t> row_days(const Row& row) {
    const json::Value* v = row.source ? row.source->get("days") : nullptr;
    return v ? v->as_u64() : std::nullopt;
}

Result<std::string_view> symbol(const Params& params) {
    auto value = first(params, "product_symbol");
    if (!value) value = first(params, "symbol");
    if (!value || blank(*value)) return fail(schema_invalid("product_symbol or symbol is required"));
    return std::string_view(*value);
}

Status choices(const Params& params, std::string_view name, std::span<const std::string_view> allowed) {
    return exchange::ParamView(params, kRowTexts).one_of(name, allowed);
}

Result<std::optional<std::uint64_t>> integer(const Params& params, std::string_view name) {
    return exchange::ParamView(params, kRowTexts).u64(name);
}

Status validate_passphrase(std::string_view text) {
    bool letter = false, digit = false, other = false;
    for (char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            letter = true;
        } else if (c >= '0' && c <= '9') {
            digit = true;
        } else {
            other = true;
        }
    }
    if (text.size() < 8 || text.size() > 32 || !letter || !digit || other) {
        return fail(schema_invalid("passphrase requires 8..32 letters and digits"));
    }
    return {};
}

Status validate_string_list(const json::Value& value, std::string_view name, std::size_t max,
                            std::span<const std::string_view> allowed) {
    const json::Array* items = value.if_array();
    if (!items) return fail(schema_invalid(concat(name, " must be an array")));
    if (items->empty() || items->size() > max) return fail(schema_invalid(fill("invalid {} list length", name)));
    std::vector<std::string_view> seen;
    for (const json::Value& item : *items) {
        const std::string* s = item.if_string();
        if (!s || blank(*s)) return fail(schema_invalid("list entries must be nonempty strings"));
        const bool repeat = std::find(seen.begin(), seen.end(), *s) != seen.end();
        const bool outside = !allowed.empty() && std::find(allowed.begin(), allowed.end(), *s) == allowed.end();
        if (repeat || outside) return fail(schema_invalid(concat("duplicate or unsupported ", name)));
        seen.push_back(*s);
    }
    return {};
}

Status validate(std::string_view name, const Params& params, const Row& row) {
    // 1. rate-limit quota (its category: the rows' choices)
    if (const auto quota = first(params, "quota")) {
        const auto n = exchange::parse_u64(*quota);
        if (!n || *n == 0) return fail(schema_invalid("quota must be a positive integer"));
    }
    // 2. position move (its category: the row's choices)
    if (name == "move_uta_positions") {
        const auto from = first(params, "fromUid");
        const auto to = first(params, "toUid");
        if ((!from && !to) || (from && to && *from == *to)) {
            return fail(schema_invalid("source and target accounts must differ"));
        }
    }
    // 3. quoted price: the row's group
    // 4. conversion
    if (row.flag("conversion")) {
        for (std::string_view amount : {"fromCoinSize", "toCoinSize", "cnvtPrice"}) {
            if (const auto v = first(params, amount)) VORN_TRY_VOID(schema::decode(amount, *v, "decimal"));
        }
        const auto from_coin = first(params, "fromCoin");
        const auto to_coin = first(params, "toCoin");
        if (from_coin && to_coin && *from_coin == *to_coin) return fail(schema_invalid("conversion coins must differ"));
    }
    // 5. unified and classic account operations
    if (name.starts_with("uta_") || name.starts_with("classic_")) {
        if (const auto passphrase = first(params, "passphrase")) VORN_TRY_VOID(validate_passphrase(*passphrase));
        if (name.find("sub_api") != std::string_view::npos) {
            VORN_TRY_VOID(choices_of(params, "type", {"read_write", "read_only"}));
        }
    }
    // 6. string lists
    VORN_TRY_VOID(string_lists(params, row));
    // 7. virtual sub-account creation
    if (name == "classic_create_virtual_subaccount") {
        VORN_TRY(text, schema_required(params, "subAccountList"));
        auto parsed = json::parse_raw(text);
        const json::Array* aliases = parsed ? parsed->if_array() : nullptr;
        bool strings = aliases != nullptr;
        if (aliases) {
            for (const json::Value& a : *aliases) strings = strings && a.is_string();
        }
        if (!strings) return fail(schema_invalid("subAccountList must be a string array"));
        for (const json::Value& a : *aliases) {
            if (a.as_string().size() != 8 || !ascii_letters(a.as_string())) {
                return fail(schema_invalid("virtual aliases must contain eight English letters"));
            }
        }
    }
    // 8 to 10. fee deduction, deposit accounts, cash dividends: the rows' choices
    // 11. unified sub-account creation
    if (name == "create_uta_sub_account") {
        VORN_TRY(username, schema_required(params, "username"));
        bool lower = username.size() <= 20;
        for (char c : username) lower = lower && c >= 'a' && c <= 'z';
        if (!lower) return fail(schema_invalid("username must contain 1..20 lowercase letters"));
        const auto note = first(params, "note");
        if (note && text::char_count(*note) > 50) return fail(schema_invalid("note must not exceed 50 characters"));
        VORN_TRY_VOID(choices_of(params, "accountMode", {"classic", "unified"}));
    }
    // 12. long/short ratio: the row's choices
    // 13. risk reserve (its category: the rows' choices)
    if (name.find("risk_reserve") != std::string_view::npos) {
        const auto category = first(params, "category");
        if (row.accepts_name("marginCoin") && category && *category == "COIN-FUTURES") {
            if (!nonblank(params, "marginCoin")) return fail(schema_invalid("marginCoin is required"));
        }
    }
    // 14. margin liquidation orders: the rows' choices
    // 15. Lightning deposit size
    if (name == "get_deposit_address" || name == "get_sub_account_deposit_address") {
        if (const auto size = first(params, "size")) {
            const auto n = exchange::parse_f64(*size);
            if (!n || !std::isfinite(*n) || *n < 0.000001 || *n > 0.001) {
                return fail(schema_invalid("Lightning size must be between 0.000001 and 0.001"));
            }
        }
    }
    // 16 to 19. enumerations (the rest are the rows' choices), decimals, page bounds, time range
    VORN_TRY_VOID(enumerated(params));
    VORN_TRY_VOID(decimals(params));
    VORN_TRY_VOID(page_bounds(params, row));
    VORN_TRY_VOID(time_range(params, row));
    // 20. open price and price
    if (name == "get_futures_liquidation_price" || name == "get_futures_max_open_quantity") {
        const auto type = first(params, "orderType");
        if (type && *type == "limit" && !nonblank(params, "openPrice")) return fail(schema_invalid("openPrice is required"));
    }
    if (name == "get_uta_max_open_available") {
        const auto type = first(params, "orderType");
        if (type && *type == "limit" && !nonblank(params, "price")) return fail(schema_invalid("price is required"));
    }
    // 21. unified account settings
    if (name == "set_uta_collateral_type") {
        const auto type = first(params, "collateralType");
        if (type && *type == "custom" && !nonblank(params, "collateralCoins")) {
            return fail(schema_invalid("collateralCoins is required"));
        }
    }
    if (name == "set_uta_account_mode") {
        const auto mode = first(params, "mode");
        if (first(params, "deltaSwitch") && !(mode && *mode == "advanced")) {
            return fail(schema_invalid("deltaSwitch requires advanced mode"));
        }
    }
    if (name == "get_all_trade_rates") VORN_TRY_VOID(choices_of(params, "businessType", {"mix", "spot", "margin"}));
    // 22. classic sub-account transfer
    if (name == "transfer_spot_sub_account") {
        VORN_TRY_VOID(transfer_type(params, "fromType", kClassicSeven, true));
        VORN_TRY_VOID(transfer_type(params, "toType", kClassicSeven, true));
    }
    // 23. unified transfers
    if (name.starts_with("transfer_uta_") || name == "get_uta_transferable_coins") {
        VORN_TRY_VOID(unified_transfer(name, params));
    }
    // 24. margin operations
    if (name.find("_margin_") != std::string_view::npos) VORN_TRY_VOID(margin_operation(name, params));
    return {};
}

Status validate_margin_order_fields(const Params& params) {
    const Row* row = endpoint_table().find("place_cross_margin_order");
    if (!row) schema::detail::build_defect("margin order metadata", "place_cross_margin_order");
    const BitgetParams view(params);
    VORN_TRY_VOID(view.ensure_allowed(row->accepts, true));
    for (const auto& field : row->fields) {
        if (!field.required) continue;
        if (field.name == "symbol") {
            VORN_TRY_VOID(symbol(params));
        } else {
            VORN_TRY_VOID(needs(params, field.name));
        }
    }
    VORN_TRY_VOID(exchange::table::check_choices(*row, exchange::ParamView(params, kRowTexts)));
    return validate("place_cross_margin_order", params, *row);
}

}  // namespace schema_requests

namespace {

constexpr exchange::table::SymbolAlias kAlias{.both = "Bitget: symbol and product_symbol are mutually exclusive"};
constexpr exchange::table::Step kOrder[] = {exchange::table::Step::Unknown, exchange::table::Step::Alias,
                                            exchange::table::Step::Check, exchange::table::Step::Rules,
                                            exchange::table::Step::Pairs};
constexpr exchange::table::SendOptions kOptions{.order = kOrder};

// The client as the table engine sees an endpoint row: the names (a row with
// a symbol field also takes product_symbol), one symbol name, the required
// and the given values (blank refused), the grid rules, the row's choices and
// value rules, then the request from the pairs, the product symbol mapped.
struct EndpointRows {
    const BitgetClient& client;
    const Params& caller;

    const exchange::ParamTexts& param_texts() const { return kRowTexts; }
    std::optional<exchange::table::SymbolAlias> symbol_alias(const Row&) const { return kAlias; }
    Result<std::string> exchange_symbol(std::string_view product) const { return client.exchange_symbol(product); }

    Status check(const Row& row, const exchange::ParamView& params) const {
        for (const auto& field : row.fields) {
            if (!field.required) continue;
            if (field.name == "symbol") {
                VORN_TRY_VOID(schema_requests::symbol(caller));
            } else {
                VORN_TRY_VOID(params::schema_required(caller, field.name));
            }
        }
        for (const auto& field : row.fields) {
            if (params.has(field.name)) VORN_TRY_VOID(params::schema_required(caller, field.name));
        }
        if (grid(row)) VORN_TRY_VOID(schema_requests::grid_rules(caller, row));
        return {};
    }

    Status rules(const Row& row, const exchange::ParamView&) const {
        return schema_requests::validate(row.name, caller, row);
    }

    Planned build(const Row& row, Params out) const {
        if (row.name == "batch_create_classic_sub_accounts") {
            VORN_TRY(accounts, schema_requests::sub_account_batch(caller));
            return BitgetCall::post(row.path, accounts);
        }
        if (row.method == HttpMethod::Get) {
            if (row.is_public()) return BitgetCall::public_get(row.path, std::move(out));
            return BitgetCall::get(row.path, std::move(out));
        }
        const bool grid_row = grid(row);
        const auto arrays = row.texts("arrays");
        json::Object body;
        for (auto& [key, value] : out) {
            json::Value encoded;
            if (row.name == "move_uta_positions" && key == "positionList") {
                VORN_TRY(list, schema_requests::position_list(value));
                encoded = std::move(list);
            } else if (grid_row && (key == "triggerParams" || key == "terminationParams" || key == "investmentAmount")) {
                VORN_TRY(list, schema_requests::grid_array(key, value));
                encoded = std::move(list);
            } else if (std::find(arrays.begin(), arrays.end(), key) != arrays.end()) {
                VORN_TRY(list, schema_requests::string_list(client, key, value));
                encoded = std::move(list);
            } else {
                encoded = json::Value(std::move(value));
            }
            body.insert_or_assign(key, std::move(encoded));
        }
        return BitgetCall::post(row.path, json::Value(std::move(body)));
    }

    static bool grid(const Row& row) { return row.flag("grid"); }
};

}  // namespace

Planned BitgetClient::table_plan(const Row& row, const Params& pairs) const {
    return exchange::table::prepare(EndpointRows{*this, pairs}, row, pairs, kOptions);
}

BitgetClient::Served BitgetClient::table_request(const Entry& entry, Params params) const {
    VORN_CO_TRY(call, table_plan(*entry.row, params));
    co_return co_await send(std::move(call));
}

}  // namespace vorn::exchanges::bitget
