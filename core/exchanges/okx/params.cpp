/*
 * Implements the OKX parameter readers and request helpers. OkxParams reads values through the
 * kit's view and turns them into comma lists, JSON bodies or lists of required pairs. The free
 * functions in params check groups of names, add optional fields to a JSON body and map product
 * symbols to OKX instrument ids. Each reader goes through get, so it sees only the first pair of a
 * name. The body helpers are meant to be given a body that is a JSON object.
 */
#include "exchanges/okx/params.hpp"

#include <vector>

#include "kit/symbols.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::okx {

namespace {

// Used only to decide whether a value is a JSON array; the untrimmed value is what gets parsed or
// returned.
std::string_view ltrim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r' ||
                          s.front() == '\f' || s.front() == '\v'))
        s.remove_prefix(1);
    return s;
}

}  // namespace

Result<std::optional<std::string>> OkxParams::csv(std::string_view name) const {
    auto v = get(name);
    if (!v) return std::optional<std::string>{};
    // For example, ["BTC","ETH"] becomes "BTC,ETH" and [] becomes an empty string, while a plain
    // BTC,ETH skips parsing and comes back as given.
    if (ltrim(*v).starts_with('[')) {
        auto parsed = json::parse_raw(*v);
        if (!parsed) return fail(error(texts().json, {name, parsed.error()}));
        const auto* array = parsed->if_array();
        if (array == nullptr) return fail(error(texts().json, {name, "expected an array of strings"}));
        std::string out;
        for (std::size_t i = 0; i < array->size(); ++i) {
            const auto* s = (*array)[i].if_string();
            if (s == nullptr) return fail(error(texts().json, {name, "expected an array of strings"}));
            // A comma goes before every element except the first.
            if (i) out.push_back(',');
            out += *s;
        }
        return std::optional<std::string>(std::move(out));
    }
    return std::optional<std::string>(std::string(*v));
}

json::Value OkxParams::body(Names names) const {
    json::Object out;
    for (auto name : names) {
        // Absent names are skipped rather than written as null, and insert_or_assign means a name
        // listed twice yields one key.
        if (auto v = get(name)) out.insert_or_assign(std::string(name), json::Value(*v));
    }
    return out;
}

Result<json::Value> OkxParams::required_body(Names names) const {
    json::Object out;
    for (auto name : names) {
        // Stops at the first missing name and returns that error without a partly built body.
        VORN_TRY(v, required(name));
        out.insert_or_assign(std::string(name), json::Value(v));
    }
    return json::Value(std::move(out));
}

Result<Params> OkxParams::required_only(Names names) const {
    Params out;
    for (auto name : names) {
        VORN_TRY(v, required(name));
        out.emplace_back(std::string(name), std::string(v));
    }
    return out;
}

namespace params {

Status require_one(const Params& params, Names names) {
    OkxParams view(params);
    std::string joined;
    for (auto name : names) {
        // Succeeds at the first given name; the error text lists every name in the order passed,
        // e.g. "one of a, b is required".
        if (view.has(name)) return {};
        if (!joined.empty()) joined += ", ";
        joined += name;
    }
    return fail_message("one of " + joined + " is required");
}

Status insert_optional_bool(json::Value& body, std::string_view name, std::optional<std::string_view> value) {
    if (!value) return {};
    // Any other text, including an empty value, is rejected rather than taken as false.
    const bool yes = text::ascii_iequals(*value, "true");
    if (!yes && !text::ascii_iequals(*value, "false")) {
        return fail_message("invalid boolean parameter " + std::string(name) + ": " + std::string(*value));
    }
    body.as_object().insert_or_assign(std::string(name), json::Value(yes));
    return {};
}

void insert_optional_string(json::Value& body, std::string_view name, std::optional<std::string_view> value) {
    if (value) body.as_object().insert_or_assign(std::string(name), json::Value(*value));
}

void normalize_inst_id_query(Params& query) {
    for (auto& [name, value] : query) {
        // The rename comes first, so a renamed pair also has its value converted by the next test.
        if (name == "product_symbol") name = "instId";
        if (name == "instId") value = exchange_symbol_fallback(value);
    }
}

std::string exchange_symbol_fallback(std::string_view symbol) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        auto dash = symbol.find('-', start);
        // Without another dash the last piece runs to the end, so "BTC-USDT-SPOT" splits into BTC,
        // USDT and SPOT.
        pieces.push_back(symbol.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
        if (dash == std::string_view::npos) break;
        start = dash + 1;
    }
    // A two-piece symbol such as "BTC-USDT" comes back unchanged.
    if (pieces.size() < 3) return std::string(symbol);
    std::string out(pieces[0]);
    out += '-';
    out += pieces[1];
    if (pieces[2] != "SPOT") {
        out += '-';
        out += pieces[2];
    }
    return out;
}

Result<std::string> exchange_symbol(const product_table::ProductTable* table, std::string_view symbol) {
    // A symbol without a dash is taken as an instrument id already and is never looked up.
    if (symbol.find('-') == std::string_view::npos) return std::string(symbol);
    return exchange::exchange_symbol(table, "okx", symbol, exchange_symbol_fallback);
}

Status validate_deposit_withdraw_status(const Params& params) {
    OkxParams view(params);
    const bool wd = view.has("wdId"), tx = view.has("txId");
    // Equal flags mean both or neither was given, and either case fails.
    if (wd == tx) return fail_message("Exactly one of wdId or txId is required.");
    if (tx) {
        std::string absent;
        // Every missing name is collected so that one message names them all; with only ccy given
        // the text starts "to, chain required".
        for (std::string_view name : {"ccy", "to", "chain"}) {
            if (view.has(name)) continue;
            if (!absent.empty()) absent += ", ";
            absent += name;
        }
        if (!absent.empty()) return fail_message(absent + " required when querying deposit status by txId.");
    }
    return {};
}

}  // namespace params
}  // namespace vorn::exchanges::okx
