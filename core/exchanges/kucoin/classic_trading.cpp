// The checked operations: classic trading (spot high-frequency, stop and OCO
// orders; margin high-frequency, stop and OCO orders; futures TP/SL and batch
// orders, margin, position and risk settings, funding), earn products and
// margin lending. Each is a row of tables/classic_*.json, earn.json or
// margin.json: its allowed names ("fields"), its checks in order, and what
// it sends. Every operation runs the same steps, the first failure ending
// the call before anything is sent:
//   1. the allowed names, then the time-range and clientOid checks the
//      allowed list switches on (validate_params);
//   2. the row's checks, in order;
//   3. the path (a placeholder's value must be an identifier), the query or
//      the body, then the symbol;
//   4. one request.
//
// Checks: "required X", "symbol" (the symbol the request will send must be
// given), "enum X a b ...", "range X lo hi" (hi "max": the largest signed
// 64-bit value), "positive X", "boolean X", "order plain|oco|tpsl".
// Symbols ("symbol"): "query" appends ("symbol", mapped) when product_symbol
// (first) or symbol is given; "body" sets "symbol" after the body's keys;
// "path" fills "{symbol}"; "margin_history" renames and maps in place.
// "special": "client_oid" (a generated clientOid when the body has none),
// "margin_number", "batch_orders", "batch_cancel", "batch_margin_mode".

#include <algorithm>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/kucoin/families.hpp"
#include "kit/schema/defect.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::kucoin {

namespace {

using text::blank;
using text::trim;

// The value "max" stands for in a range check: the largest int64_t, held unsigned so it compares
// with u64 bounds.
constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// Parsed form of the first word of one "checks" entry; see read_check.
enum class CheckKind : std::uint8_t { Required, Symbol, Enum, Range, Positive, Boolean, Order };
// Which branch of validate_classic_order an "order" check selects.
enum class OrderMode : std::uint8_t { Plain, Oco, Tpsl };
// Where the mapped symbol is written; None writes no symbol.
enum class SymbolMode : std::uint8_t { None, Query, Body, Path, MarginHistory };
// Extra step chosen by "special"; the three Batch kinds build the whole call and bypass the normal
// path, query and body steps.
enum class Special : std::uint8_t { None, ClientOid, MarginNumber, BatchOrders, BatchCancel, BatchMarginMode };

// One parsed check: name is unused for Symbol and Order, values is used only by Enum, lo and hi
// only by Range, and mode only by Order.
struct Check {
    CheckKind kind = CheckKind::Required;
    std::string_view name;
    std::vector<std::string_view> values;
    std::uint64_t lo = 0;
    std::uint64_t hi = 0;
    OrderMode mode = OrderMode::Plain;
};

// A row parsed once: its allowed names, its checks in row order, the query names read for GET and
// DELETE, the typed body name lists, and whether symbols map as futures. has_query records whether
// the row has a "query" key at all, even an empty one.
struct CheckedOp {
    std::vector<std::string_view> allowed;
    std::vector<Check> checks;
    bool has_query = false;
    std::vector<std::string_view> query;
    std::vector<std::string_view> strings, integers, booleans;
    SymbolMode symbol = SymbolMode::None;
    Special special = Special::None;
    bool futures = false;
};

// Reports a malformed row with its file and name. It is marked noreturn, so parsers call it where
// no value can be produced.
[[noreturn]] void bad_row(const Row& row, std::string_view what) {
    schema::detail::build_defect("checked operation row", vorn::fill("{}/{}: {}", row.file, row.name, what));
}

// Splits on single spaces and skips empty pieces: "enum  side buy" gives enum, side and buy, and a
// trailing space adds nothing.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const auto space = text.find(' ');
        if (space != 0) out.push_back(text.substr(0, space));
        if (space == std::string_view::npos) break;
        text.remove_prefix(space + 1);
    }
    return out;
}

// "max" maps to kMax; any text parse_u64 rejects, such as "ten", makes the row a defect.
std::uint64_t bound(const Row& row, std::string_view text) {
    if (text == "max") return kMax;
    auto n = exchange::parse_u64(text);
    if (!n) bad_row(row, vorn::fill("bad bound {}", text));
    return *n;
}

// Example: "range pageSize 1 500" gives Range on pageSize with lo 1 and hi 500, and "enum side buy
// sell" keeps buy and sell as values. need(n) demands at least n words, so extra words past those
// a verb uses are ignored.
Check read_check(const Row& row, std::string_view text) {
    const auto w = words(text);
    if (w.empty()) bad_row(row, "empty check");
    Check c;
    const std::string_view verb = w[0];
    auto need = [&](std::size_t n) {
        if (w.size() < n) bad_row(row, vorn::fill("check \"{}\" is incomplete", text));
    };
    if (verb == "symbol") {
        c.kind = CheckKind::Symbol;
    } else if (verb == "required" || verb == "positive" || verb == "boolean") {
        need(2);
        c.kind = verb == "required" ? CheckKind::Required : verb == "positive" ? CheckKind::Positive : CheckKind::Boolean;
        c.name = w[1];
    } else if (verb == "enum") {
        need(3);
        c.kind = CheckKind::Enum;
        c.name = w[1];
        c.values.assign(w.begin() + 2, w.end());
    } else if (verb == "range") {
        need(4);
        c.kind = CheckKind::Range;
        c.name = w[1];
        c.lo = bound(row, w[2]);
        c.hi = bound(row, w[3]);
    } else if (verb == "order") {
        need(2);
        c.kind = CheckKind::Order;
        if (w[1] == "plain") c.mode = OrderMode::Plain;
        else if (w[1] == "oco") c.mode = OrderMode::Oco;
        else if (w[1] == "tpsl") c.mode = OrderMode::Tpsl;
        else bad_row(row, vorn::fill("unknown order mode {}", w[1]));
    } else {
        bad_row(row, vorn::fill("unknown check \"{}\"", text));
    }
    return c;
}

CheckedOp read_op(const Row& row) {
    CheckedOp op;
    op.allowed = row.accepts;
    // Checks keep their row order, and that order decides which failure run_check reports first.
    for (auto text : row.texts("checks")) op.checks.push_back(read_check(row, text));
    const json::Value* query = row.source->get("query");
    op.has_query = query != nullptr;
    op.query = row.texts("query");
    op.strings = row.texts("strings");
    op.integers = row.texts("integers");
    op.booleans = row.texts("booleans");
    op.futures = row.flag("futures");
    // Empty symbol and special texts mean none; any unknown word makes the row a defect instead of
    // being ignored.
    const std::string_view symbol = row.text("symbol");
    if (symbol.empty()) op.symbol = SymbolMode::None;
    else if (symbol == "query") op.symbol = SymbolMode::Query;
    else if (symbol == "body") op.symbol = SymbolMode::Body;
    else if (symbol == "path") op.symbol = SymbolMode::Path;
    else if (symbol == "margin_history") op.symbol = SymbolMode::MarginHistory;
    else bad_row(row, vorn::fill("unknown symbol mode {}", symbol));
    const std::string_view special = row.text("special");
    if (special.empty()) op.special = Special::None;
    else if (special == "client_oid") op.special = Special::ClientOid;
    else if (special == "margin_number") op.special = Special::MarginNumber;
    else if (special == "batch_orders") op.special = Special::BatchOrders;
    else if (special == "batch_cancel") op.special = Special::BatchCancel;
    else if (special == "batch_margin_mode") op.special = Special::BatchMarginMode;
    else bad_row(row, vorn::fill("unknown special step {}", special));
    // A GET or DELETE row whose symbol goes to query, body or margin history must declare a
    // "query" key. Rows with a special step or a path symbol are exempt.
    const bool reads = row.method == HttpMethod::Get || row.method == HttpMethod::Delete;
    if (reads && op.special == Special::None && !op.has_query && op.symbol != SymbolMode::None &&
        op.symbol != SymbolMode::Path) {
        bad_row(row, "a query operation needs \"query\"");
    }
    return op;
}

// Every checked row, parsed once per process.
const std::unordered_map<const Row*, CheckedOp>& checked_ops() {
    // Built on the first call and never freed, so the map stays valid until process exit. Its keys
    // are row addresses, so rows must stay where the tables hold them.
    static const auto* ops = [] {
        auto* out = new std::unordered_map<const Row*, CheckedOp>();
        // Every row of the three tables must parse; a single bad row stops the build through
        // bad_row.
        for (const auto* table : {&classic_table(), &earn_table(), &margin_table()}) {
            for (const auto& row : table->rows()) out->emplace(&row, read_op(row));
        }
        return out;
    }();
    return *ops;
}

bool listed(std::span<const std::string_view> names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Allows only letters, digits, '_' and '-'. An empty value has no offending character and passes.
bool identifier(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

// A flag parameter reads true when its first pair is "1", "true" or "True".
bool reads_true(const KucoinParams& p, std::string_view name) {
    auto v = p.get(name);
    return v && (*v == "1" || *v == "true" || *v == "True");
}

// Present and not blank: a value of only spaces counts as unset.
bool is_set(const KucoinParams& p, std::string_view name) {
    auto v = p.get(name);
    return v && !blank(*v);
}

// Runs one parsed check against the parameters; symbol tells the Symbol check which naming rule
// applies.
Status run_check(const KucoinParams& p, const Check& c, SymbolMode symbol) {
    switch (c.kind) {
        case CheckKind::Required: return params::status(p.required(c.name));
        case CheckKind::Symbol: {
            // A path symbol accepts either name, matching the required_any call in build_path.
            if (symbol == SymbolMode::Path) return params::status(p.required_any({"symbol", "product_symbol"}));
            // The value the request will carry: product_symbol when given,
            // even blank, else symbol.
            auto sent = p.get_any({"product_symbol", "symbol"});
            // Example: product_symbol="" with symbol="BTC-USDT" fails, because the blank
            // product_symbol is what would be sent.
            if (!sent || blank(*sent)) return fail(exchange::missing_parameter("symbol or product_symbol"));
            return {};
        }
        case CheckKind::Enum: return params::validate_enum(p.pairs(), c.name, c.values);
        case CheckKind::Range: return params::validate_u64_range(p.pairs(), c.name, c.lo, c.hi);
        case CheckKind::Positive: return params::validate_positive_number(p.pairs(), c.name);
        case CheckKind::Boolean: {
            // An absent flag passes; a present one must parse as a boolean.
            auto v = p.get(c.name);
            if (v && !params::bool_value(*v)) return fail_message(concat(c.name, " must be true or false"));
            return {};
        }
        case CheckKind::Order:
            return classic_trading::validate_classic_order(p.pairs(), c.mode == OrderMode::Tpsl,
                                                           c.mode == OrderMode::Oco);
    }
    return {};
}

// "{orderId}", "{clientOid}" or "{symbol}" replaced by its checked value.
Result<std::string> build_path(const KucoinClient& client, const Row& row, const KucoinParams& p, bool futures) {
    std::string path(row.path);
    for (std::string_view name : {"orderId", "clientOid", "symbol"}) {
        const std::string placeholder = concat("{", name, "}");
        if (path.find(placeholder) == std::string::npos) continue;
        std::string value;
        if (name == "symbol") {
            VORN_TRY(given, p.required_any({"symbol", "product_symbol"}));
            VORN_TRY(mapped, client.exchange_symbol(given, futures));
            value = std::move(mapped);
        } else {
            VORN_TRY(given, p.required(name));
            value = std::string(given);
        }
        if (!identifier(value)) return fail_message("invalid KuCoin path identifier");
        path = fill_path(path, placeholder, value);
    }
    return path;
}

// The margin text must parse as a JSON number, e.g. "12.5". A quoted value parses as a JSON string
// and fails. The number is placed in the body as a number, not as text.
Result<json::Value> margin_number(const KucoinParams& p) {
    VORN_TRY(text, p.required("margin"));
    auto parsed = json::parse_raw(text);
    if (!parsed || !parsed->is_number()) return fail_message("expected JSON number");
    return std::move(*parsed);
}

// Keeps the listed names, renames the first product_symbol pair to symbol, then maps the first
// symbol pair as a spot symbol; all other pairs pass through unchanged.
Result<Params> margin_history_query(const KucoinClient& client, const KucoinParams& p,
                                    std::span<const std::string_view> names) {
    Params query = p.only(names);
    for (auto& pair : query) {
        if (pair.first == "product_symbol") {
            pair.first = "symbol";
            break;
        }
    }
    for (auto& pair : query) {
        if (pair.first != "symbol") continue;
        VORN_TRY(mapped, client.exchange_symbol(pair.second, false));
        pair.second = std::move(mapped);
        break;
    }
    return query;
}

// place_futures_batch_orders: 1 to 20 scalar-valued order objects, each
// built as a futures order, their clientOids distinct.
Result<KucoinCall> batch_orders(const KucoinClient& client, const Row& row, const KucoinParams& p) {
    VORN_TRY(orders, p.json_required("orders"));
    const json::Array* items = orders.if_array();
    // An empty array or one with 21 items fails before any order is built.
    if (!items || items->empty() || items->size() > 20) return fail_message("batch requires 1..=20 orders");
    json::Array bodies;
    std::unordered_set<std::string> seen;
    for (const auto& item : *items) {
        const json::Object* object = item.if_object();
        if (!object) return fail_message("order must be an object");
        Params pairs;
        for (std::size_t i = 0; i < object->size(); ++i) {
            const json::Value& v = object->value(i);
            // Null and nested values are refused because each field becomes a single string pair
            // for build_futures_order_body.
            if (v.is_null() || v.is_array() || v.is_object()) {
                return fail_message("batch order fields must be scalar values");
            }
            pairs.emplace_back(object->key(i), params::json_value_string(v));
        }
        VORN_TRY(body, client.build_futures_order_body(pairs, std::nullopt, std::nullopt, false));
        const json::Value* oid = body.get("clientOid");
        // An order whose built body has no clientOid is recorded as the empty string, so a second
        // such order is reported as a duplicate.
        std::string oid_text = oid ? params::json_value_string(*oid) : std::string();
        if (!seen.insert(oid_text).second) return fail_message("duplicate clientOid in batch");
        bodies.push_back(std::move(body));
    }
    // All orders travel in one POST whose body is the array itself.
    return KucoinCall::post(market_of(row.host), std::string(row.path), json::Value(std::move(bodies)));
}

// cancel_futures_batch_orders: exactly one of orderIdsList and
// clientOidsList, 1 to 10 items, sent as a JSON body with the DELETE.
Result<KucoinCall> batch_cancel(const KucoinClient& client, const Row& row, const KucoinParams& p) {
    const bool ids = p.has("orderIdsList");
    const bool oids = p.has("clientOidsList");
    // ids == oids holds when both lists or neither list is given, and both cases are refused.
    if (ids == oids) return fail_message("provide exactly one of orderIdsList or clientOidsList");
    const std::string_view key = ids ? "orderIdsList" : "clientOidsList";
    VORN_TRY(list, p.json_required(key));
    json::Array* items = list.if_array();
    if (!items || items->empty() || items->size() > 10) return fail_message("cancel list requires 1..=10 orders");
    // Items are edited in place inside list, so the mapped symbols are the ones serialised into
    // the body.
    for (auto& item : *items) {
        if (ids) {
            if (!item.is_string() || blank(item.as_string())) return fail_message("order IDs must be nonempty strings");
            continue;
        }
        json::Object* object = item.if_object();
        if (!object) return fail_message("clientOidsList items must be objects");
        for (std::size_t i = 0; i < object->size(); ++i) {
            if (object->key(i) != "clientOid" && object->key(i) != "symbol") {
                return fail_message("unknown clientOidsList item field");
            }
        }
        const json::Value* oid = object->find("clientOid");
        if (!oid || !oid->is_string() || blank(oid->as_string())) return fail_message("clientOid is required");
        // Each nested clientOid also passes the format check that validate_params applies to a
        // top-level clientOid.
        VORN_TRY_VOID(params::validate_client_oid(Params{{"clientOid", oid->as_string()}}, "clientOid"));
        json::Value* symbol = object->find("symbol");
        if (!symbol || !symbol->is_string()) return fail_message("symbol is required");
        VORN_TRY(mapped, client.exchange_symbol(symbol->as_string(), true));
        *symbol = json::Value(std::move(mapped));
    }
    json::Object body;
    body.push_back(std::string(key), std::move(list));
    // The list travels as a JSON body on DELETE; unsigned_request allows a body for DELETE but not
    // for GET.
    KucoinCall call = KucoinCall::del(market_of(row.host), std::string(row.path), {});
    call.body = json::Value(std::move(body)).dump();
    return call;
}

// set_futures_batch_margin_mode: a non-empty array of symbols, each mapped.
Result<KucoinCall> batch_margin_mode(const KucoinClient& client, const Row& row, const KucoinParams& p) {
    VORN_TRY(symbols, p.json_required("symbols"));
    json::Array* items = symbols.if_array();
    if (!items || items->empty()) return fail_message("symbols must be a nonempty array");
    for (auto& item : *items) {
        if (!item.is_string()) return fail_message("symbol must be a string");
        VORN_TRY(mapped, client.exchange_symbol(item.as_string(), true));
        item = json::Value(std::move(mapped));
    }
    json::Object body;
    // Precondition: marginMode is present, because the optional is dereferenced without a test, so
    // the row's checks must require it.
    body.push_back("marginMode", json::Value(*p.get("marginMode")));
    body.push_back("symbols", std::move(symbols));
    return KucoinCall::post(market_of(row.host), std::string(row.path), json::Value(std::move(body)));
}

}  // namespace

// Each table reference is bound once, on its first call.
const exchange::table::Table& classic_table() {
    static const exchange::table::Table& table = exchange::table::exchange_table("kucoin", "classic_");
    return table;
}

const exchange::table::Table& earn_table() {
    static const exchange::table::Table& table = exchange::table::exchange_table("kucoin", "earn");
    return table;
}

const exchange::table::Table& margin_table() {
    static const exchange::table::Table& table = exchange::table::exchange_table("kucoin", "margin");
    return table;
}

// Forces checked_ops to parse every row, so a malformed row is reported here rather than by the
// first request that uses it.
void check_checked_rows() { (void)checked_ops(); }

namespace classic_trading {

Status validate_params(const Params& params, std::span<const std::string_view> allowed) {
    VORN_TRY_VOID(KucoinParams(params).ensure_allowed(allowed));
    // Time-range checks run only when the allowed list has both ends of a pair, e.g. startAt and
    // endAt; clientOid is format-checked whenever it is allowed.
    if (listed(allowed, "startAt") && listed(allowed, "endAt")) {
        VORN_TRY_VOID(params::validate_time_range(params, "startAt", "endAt", std::nullopt));
    }
    if (listed(allowed, "from") && listed(allowed, "to")) {
        VORN_TRY_VOID(params::validate_time_range(params, "from", "to", std::nullopt));
    }
    if (listed(allowed, "clientOid")) VORN_TRY_VOID(params::validate_client_oid(params, "clientOid"));
    return {};
}

// Order rules, first failure wins. For tpsl with a true closeOrder, side and every quantity field
// must be absent; otherwise side is needed, and tpsl needs exactly one of size, qty and valueQty.
Status validate_classic_order(const Params& params, bool tpsl, bool oco) {
    (void)oco;  // OCO operations admit no type, so they follow the limit rules
    const KucoinParams p(params);
    bool skip_side_and_quantity = false;
    if (tpsl && reads_true(p, "closeOrder")) {
        for (std::string_view name : {"side", "size", "qty", "valueQty", "leverage"}) {
            if (p.has(name)) return fail_message("closeOrder requires side and quantity fields to be omitted");
        }
        skip_side_and_quantity = true;
    }
    if (!skip_side_and_quantity) {
        if (!is_set(p, "side")) return fail(exchange::missing_parameter("side"));
        if (tpsl) VORN_TRY_VOID(params::require_exactly_one(params, {"size", "qty", "valueQty"}));
    }
    const auto type = p.get("type");
    const bool market = type && *type == "market";
    // type "market": non-tpsl orders take exactly one of size and funds, and no price, timeInForce
    // or true postOnly. Any other or absent type is a limit order needing price, and also size
    // unless tpsl.
    if (market) {
        if (!tpsl) VORN_TRY_VOID(params::require_exactly_one(params, {"size", "funds"}));
        if (p.has("price") || p.has("timeInForce") || reads_true(p, "postOnly")) {
            return fail_message("market orders cannot include limit order fields");
        }
    } else {
        if (!tpsl && !is_set(p, "size")) return fail(exchange::missing_parameter("size"));
        if (!is_set(p, "price")) return fail(exchange::missing_parameter("price"));
    }
    const auto tif = p.get("timeInForce");
    if (reads_true(p, "postOnly") && tif && (*tif == "IOC" || *tif == "FOK")) {
        return fail_message("postOnly is incompatible with IOC/FOK");
    }
    // cancelAfter is allowed only with GTT, as -1 or at least 1: "0" fails, "-1" passes, and GTT
    // without cancelAfter fails at the required call.
    if (tif && *tif == "GTT") VORN_TRY_VOID(params::status(p.required("cancelAfter")));
    if (auto cancel_after = p.get("cancelAfter")) {
        auto n = exchange::parse_i64(*cancel_after);
        const bool gtt = tif && *tif == "GTT";
        if (!gtt || !n || !(*n == -1 || *n >= 1)) {
            return fail_message("cancelAfter requires GTT and -1 or a positive integer");
        }
    }
    // With autoBorrow, a buy must give funds and any other side must give size.
    if (reads_true(p, "autoBorrow")) {
        const auto side = p.get("side");
        VORN_TRY_VOID(params::status(p.required(side && *side == "buy" ? "funds" : "size")));
    }
    // TP/SL orders need at least one trigger price, and stopPriceType whenever one is present.
    if (tpsl) {
        if (p.has("triggerStopUpPrice") || p.has("triggerStopDownPrice")) {
            VORN_TRY_VOID(params::status(p.required("stopPriceType")));
        } else {
            return fail_message("at least one TP/SL trigger price is required");
        }
    }
    return {};
}

}  // namespace classic_trading

// Steps in order: find the parsed row, check allowed names and formats, run the row checks, then
// either hand off to a batch builder or build the path and then the query or body. Nothing is sent
// here.
Result<KucoinCall> KucoinClient::checked_plan(const Row& row, Params params) const {
    const auto& ops = checked_ops();
    const auto it = ops.find(&row);
    if (it == ops.end()) return fail_message(concat("unsupported KuCoin private method: ", row.name));
    const CheckedOp& op = it->second;
    const KucoinParams p(params);
    VORN_TRY_VOID(classic_trading::validate_params(params, op.allowed));
    for (const auto& check : op.checks) VORN_TRY_VOID(run_check(p, check, op.symbol));

    switch (op.special) {
        // Batch specials build their whole call, so build_path and the symbol modes never run for
        // them.
        case Special::BatchOrders: return batch_orders(*this, row, p);
        case Special::BatchCancel: return batch_cancel(*this, row, p);
        case Special::BatchMarginMode: return batch_margin_mode(*this, row, p);
        default: break;
    }

    VORN_TRY(path, build_path(*this, row, p, op.futures));
    const KucoinMarket market = market_of(row.host);
    // Reads carry only the row's query names; in Query mode the mapped symbol is appended, with
    // product_symbol preferred.
    if (row.method == HttpMethod::Get || row.method == HttpMethod::Delete) {
        Params query;
        if (op.symbol == SymbolMode::MarginHistory) {
            VORN_TRY(history, margin_history_query(*this, p, op.query));
            query = std::move(history);
        } else {
            query = p.only(op.query);
            if (op.symbol == SymbolMode::Query) VORN_TRY_VOID(push_optional_symbol(query, params, op.futures));
        }
        KucoinCall call{row.method, market, std::move(path), std::move(query), std::nullopt, row.is_signed()};
        return call;
    }
    // Writes carry the typed body; margin and symbol are set after it, overriding any member of
    // the same name.
    VORN_TRY(body, p.body(op.strings, op.integers, op.booleans));
    if (op.special == Special::MarginNumber) {
        VORN_TRY(margin, margin_number(p));
        body.as_object().insert_or_assign("margin", std::move(margin));
    }
    if (op.symbol == SymbolMode::Body) {
        // An absent symbol is skipped here; rows that need one enforce it with a symbol check.
        if (auto given = p.get_any({"product_symbol", "symbol"})) {
            VORN_TRY(mapped, exchange_symbol(*given, op.futures));
            body.as_object().insert_or_assign("symbol", json::Value(std::move(mapped)));
        }
    }
    // A clientOid the caller gave is kept; only a missing one is generated.
    if (op.special == Special::ClientOid && !body.as_object().contains("clientOid")) {
        body.as_object().push_back("clientOid", json::Value(params::generate_client_oid()));
    }
    KucoinCall call = KucoinCall::post(market, std::move(path), body);
    // The row's flag decides whether the POST is signed.
    call.is_signed = row.is_signed();
    return call;
}

boost::asio::awaitable<Result<ValidatedResponse>> KucoinClient::checked_request(const KucoinEntry& entry,
                                                                                Params params) const {
    // A planning failure returns before send, so nothing reaches the network.
    VORN_CO_TRY(call, checked_plan(*entry.row, std::move(params)));
    co_return co_await send(std::move(call));
}

}  // namespace vorn::exchanges::kucoin
