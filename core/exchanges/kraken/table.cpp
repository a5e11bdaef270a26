// The endpoint table: fifty-five operations described by data
// (tables/endpoints_*.json), each checked against its row, given its path
// parameters and sent signed, or unsigned for public rows. Messages of this
// step take the form "Kraken: {}".
//
// A row's own members: "host" (spot or futures), "symbol_key" (the field a
// product symbol may fill); a field's "schema" gives an integer's "minimum",
// or the payload shape of a JSON field.

#include <algorithm>
#include <limits>

#include "decimal/decimal.hpp"
#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "kit/input_contracts/input_contracts.hpp"
#include "exchanges/kraken/client.hpp"
#include "exchanges/kraken/signing.hpp"
#include "kit/schema/schema.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::kraken {

namespace {

using exchange::table::Field;
using exchange::table::Row;
using params::invalid;

bool path_identifier(std::string_view v) {
    return !v.empty() && std::all_of(v.begin(), v.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == '_';
    });
}

// Splits at "," into 1..=20 pieces, none blank.
bool identifier_list(std::string_view text) {
    std::size_t count = 0;
    for (;;) {
        const std::size_t comma = text.find(',');
        if (text::blank(text.substr(0, comma))) return false;
        if (++count > 20) return false;
        if (comma == std::string_view::npos) return true;
        text.remove_prefix(comma + 1);
    }
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Both given: each an unsigned integer, the first not above the second.
Status ordered(const KrakenParams& view, std::string_view first, std::string_view second, std::string_view message) {
    auto a = view.get(first);
    auto b = view.get(second);
    if (!a || !b) return {};
    auto x = exchange::parse_u64(*a);
    if (!x) return fail(invalid(x.error()));
    auto y = exchange::parse_u64(*b);
    if (!y) return fail(invalid(y.error()));
    if (*x > *y) return fail(invalid(message));
    return {};
}

// One field's value checked by its kind; an array field appends its elements.
Status check_kind(const Field& f, std::string_view value, Params& out, bool& appended) {
    const std::string_view kind = f.kind;
    if (!f.choices.empty() && kind != "array" && std::find(f.choices.begin(), f.choices.end(), value) == f.choices.end()) {
        return fail(invalid(fill("invalid {}", f.name)));
    }
    if (kind == "decimal") {
        if (!json::is_json_number(value)) return fail(schema::invalid(f.name, "requires a JSON decimal"));
        if (!decimal::is_positive_plain_decimal(value)) return fail(invalid(fill("{} must be positive", f.name)));
    } else if (kind == "uint") {
        std::uint64_t minimum = 0;
        if (f.schema) {
            if (const json::Value* m = f.schema->get("minimum")) minimum = m->as_u64().value_or(0);
        }
        auto n = exchange::parse_u64(value);
        if (!n || *n < minimum) return fail(invalid(fill("invalid {} integer", f.name)));
    } else if (kind == "bool") {
        if (value != "true" && value != "false") return fail(invalid(fill("{} must be true or false", f.name)));
    } else if (kind == "int") {
        auto n = exchange::parse_i64(value);
        if (!n || *n < std::numeric_limits<std::int32_t>::min() || *n > std::numeric_limits<std::int32_t>::max()) {
            return fail(invalid(fill("{} must be an int32", f.name)));
        }
    } else if (kind == "array") {
        auto parsed = json::parse_raw(value);
        const json::Array* items = parsed ? parsed->if_array() : nullptr;
        if (!items || std::any_of(items->begin(), items->end(), [](const auto& v) { return !v.is_string(); })) {
            return fail(invalid("array filters must be JSON string arrays"));
        }
        if (items->empty()) return fail(invalid("filter arrays cannot be empty"));
        for (const auto& item : *items) {
            const std::string& text = item.as_string();
            if (text.empty() || (!f.choices.empty() && std::find(f.choices.begin(), f.choices.end(), text) ==
                                                           f.choices.end())) {
                return fail(invalid(fill("invalid {} filter", f.name)));
            }
        }
        for (const auto& item : *items) out.emplace_back(std::string(f.name), item.as_string());
        appended = true;
    }
    return {};
}

// The cross-field rules of particular operations, on the caller's pairs;
// the portfolio payload is rewritten in `out`.
Status rules(const Row& row, const KrakenParams& view, Params& out) {
    const std::string_view name = row.name;
    if (name == "edit_spot_order") {
        VORN_TRY(txid, view.required("txid"));
        if (txid.find(',') != std::string_view::npos) return fail(invalid("EditOrder requires one order identifier"));
    }
    if (auto txid = view.get("txid"); txid && !identifier_list(*txid)) {
        return fail(invalid("txid requires 1..=20 transaction identifiers"));
    }
    if (name == "get_spot_ledger_entries") {
        VORN_TRY(id, view.required("id"));
        if (!identifier_list(id)) return fail(invalid("id requires 1..=20 ledger identifiers"));
    }
    if (auto amount = view.get("amount"); amount && !decimal::is_positive_plain_decimal(*amount)) {
        return fail(invalid("amount must be positive"));
    }
    if (name == "get_spot_deposit_addresses" && view.get("method") == "Bitcoin Lightning" && !view.has("amount")) {
        return fail(invalid("Bitcoin Lightning requires amount"));
    }
    if (name.starts_with("get_futures_")) {
        VORN_TRY_VOID(ordered(view, "since", "before", "since must not exceed before"));
        VORN_TRY_VOID(ordered(view, "from", "to", "from must not exceed to"));
    }
    if (name == "simulate_futures_portfolio") {
        VORN_TRY(text, view.required("json"));
        auto parsed = json::parse_raw(text);
        if (!parsed) return fail(invalid("portfolio must be valid JSON"));
        static const json::Value kNoShape;
        const Field* field = row.field("json");
        const json::Value& shape = field && field->schema ? *field->schema : kNoShape;
        VORN_TRY(payload, schema::encode_shape(std::move(*parsed), shape, "json"));
        VORN_TRY_VOID(schema::validate(payload, shape, "json"));
        for (auto& [key, value] : out) {
            if (key == "json") value = payload.dump();
        }
    }
    VORN_TRY_VOID(ordered(view, "starttm", "endtm", "starttm must not exceed endtm"));
    if (name == "get_spot_post_trade_data") {
        if (auto count = view.get("count")) {
            if (auto n = exchange::parse_u64(*count); n && *n > 1000) return fail(invalid("count must not exceed 1000"));
        }
    }
    return {};
}

}  // namespace

const exchange::table::Table& endpoint_table() {
    static const auto& table = exchange::table::exchange_table(kExchange, "endpoints_");
    return table;
}

Served KrakenClient::table_request(const Entry& entry, Params params) const {
    const Row& row = *entry.row;
    const KrakenParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed(row.accepts));
    VORN_CO_TRY_VOID(input_contracts::pairs(kExchange, row.name, params));

    const bool spot = row.host == "spot";
    const std::string_view symbol_key = row.text("symbol_key");
    std::string path(row.path);
    Params out;
    for (const Field& f : row.fields) {
        std::optional<std::string_view> value;
        const bool from_product = !symbol_key.empty() && f.name == symbol_key && view.has("product_symbol");
        if (from_product) {
            if (view.has(f.name)) co_return fail(invalid("use product_symbol or native symbol, exclusively"));
            value = view.get("product_symbol");
        } else {
            value = view.get(f.name);
        }
        if (!value) {
            if (f.required) co_return fail(invalid(fill("{} is required", f.name)));
            continue;
        }
        if (text::blank(*value)) co_return fail(invalid(fill("{} cannot be empty", f.name)));
        bool appended = false;
        VORN_CO_TRY_VOID(check_kind(f, *value, out, appended));
        if (appended) continue;
        std::string text(*value);
        if (from_product) {
            VORN_CO_TRY(symbol, exchange_symbol(text, spot ? kSpotPrefix : kFuturesPrefix));
            text = std::move(symbol);
        }
        const std::string placeholder = concat("{", f.name, "}");
        if (path.find(placeholder) != std::string::npos) {
            if (!path_identifier(text)) co_return fail(invalid("invalid path identifier"));
            replace_all(path, placeholder, text);
        } else {
            out.emplace_back(std::string(f.name), std::move(text));
        }
    }
    VORN_CO_TRY_VOID(rules(row, view, out));

    if (row.name == "get_futures_account_log_csv") {
        VORN_CO_TRY(response, co_await request_raw(row.method, spot, std::move(path), std::move(out), std::nullopt, true));
        VORN_CO_TRY_VOID(response.ensure_success());
        VORN_CO_TRY(text, response.text());
        if (text::trim_start(text).starts_with('{')) VORN_CO_TRY_VOID(signing::validate_response(response));
        co_return ValidatedResponse{response.status, std::move(response.headers), json::Value(std::move(text))};
    }
    co_return co_await request(row.method, spot, std::move(path), std::move(out), std::nullopt, !row.is_public());
}

}  // namespace vorn::exchanges::kraken
