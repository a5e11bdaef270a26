// The endpoint table: fifty-five operations described by data
// (tables/endpoints_*.json), through the table engine in Kraken's order of
// steps: the row's names, then each of its fields in table order (presence,
// blank, choices, then its kind, the product symbol mapped and its place in
// the path or the parameters), then the operation rules; sent signed, or
// unsigned for public rows. Messages of this step take the form "Kraken: {}".
// The dispatcher has checked the input contracts already.
//
// A row's own members: "host" (spot or futures), "symbol_key" (the field a
// product symbol may fill), "ordered" (pairs of fields whose values, when both
// are given, must not decrease); a field's "schema" gives an integer's
// "minimum", or the payload shape of a "json" field.

#include <algorithm>
#include <limits>

#include "decimal/decimal.hpp"
#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/kraken/client.hpp"
#include "exchanges/kraken/signing.hpp"
#include "kit/schema/schema.hpp"
#include "kit/table/engine.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::kraken {

namespace {

using exchange::table::Field;
using exchange::table::Row;
using exchange::table::Step;
using params::invalid;

constexpr exchange::ParamTexts kRowTexts{
    .unknown = kParamTexts.unknown,
    .blank = "Kraken: {} cannot be empty",
    .missing = "Kraken: {} is required",
    .one_of = "Kraken: invalid {}",
    .invalid = kParamTexts.invalid,
};
constexpr Step kOrder[] = {Step::Unknown, Step::Fields, Step::Rules};
constexpr exchange::table::SendOptions kOptions{.order = kOrder};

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
Status ordered(const KrakenParams& view, std::string_view first, std::string_view second) {
    auto a = view.get(first);
    auto b = view.get(second);
    if (!a || !b) return {};
    auto x = exchange::parse_u64(*a);
    if (!x) return fail(invalid(x.error()));
    auto y = exchange::parse_u64(*b);
    if (!y) return fail(invalid(y.error()));
    if (*x > *y) return fail(invalid(concat(first, " must not exceed ", second)));
    return {};
}

// One field's value checked by its kind (its choices are checked already); an
// array field appends its elements.
Status check_kind(const Field& f, std::string_view value, Params& out, bool& appended) {
    const std::string_view kind = f.kind;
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

// A "json" field's payload (the portfolio of a margin simulation): valid JSON
// of the field's shape, sent as the shape encodes it.
Result<std::string> payload(const Field& f, std::string_view value) {
    auto parsed = json::parse_raw(value);
    if (!parsed) return fail(invalid("portfolio must be valid JSON"));
    static const json::Value kNoShape;
    const json::Value& shape = f.schema ? *f.schema : kNoShape;
    VORN_TRY(encoded, schema::encode_shape(std::move(*parsed), shape, f.name));
    VORN_TRY_VOID(schema::validate(encoded, shape, f.name));
    return encoded.dump();
}

// The cross-field rules of particular operations, on the caller's pairs.
Status operation_rules(const Row& row, const KrakenParams& view) {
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
    if (const json::Value* pairs = row.source->get("ordered")) {
        for (const auto& pair : pairs->as_array()) {
            const std::string& first = pair.as_array()[0].as_string();
            const std::string& second = pair.as_array()[1].as_string();
            VORN_TRY_VOID(ordered(view, first, second));
        }
    }
    if (name == "get_spot_post_trade_data") {
        if (auto count = view.get("count")) {
            if (auto n = exchange::parse_u64(*count); n && *n > 1000) return fail(invalid("count must not exceed 1000"));
        }
    }
    return {};
}

// A request as its fields place it.
struct Draft {
    bool spot;
    std::string path;
    Params out;
};

// The client as the table engine sees it.
struct EndpointRows {
    const KrakenClient& client;
    const exchange::ParamTexts& param_texts() const { return kRowTexts; }
    std::optional<exchange::table::SymbolAlias> symbol_alias(const Row& row) const {
        const std::string_view symbol_key = row.text("symbol_key");
        if (symbol_key.empty()) return std::nullopt;
        return exchange::table::SymbolAlias{.field = symbol_key,
                                            .both = "Kraken: use product_symbol or native symbol, exclusively"};
    }
    Status rules(const Row& row, const exchange::ParamView& view) const {
        return operation_rules(row, KrakenParams(view.pairs()));
    }
    Draft start(const Row& row, const exchange::ParamView&) const {
        return Draft{row.host == "spot", std::string(row.path), {}};
    }
    Status place(Draft& draft, const Row&, const Field& f, std::string_view value, bool product) const {
        bool appended = false;
        VORN_TRY_VOID(check_kind(f, value, draft.out, appended));
        if (appended) return {};
        std::string text(value);
        if (product) {
            VORN_TRY(symbol, client.exchange_symbol(text, draft.spot ? kSpotPrefix : kFuturesPrefix));
            text = std::move(symbol);
        } else if (f.kind == "json") {
            VORN_TRY(encoded, payload(f, text));
            text = std::move(encoded);
        }
        const std::string placeholder = concat("{", f.name, "}");
        if (draft.path.find(placeholder) != std::string::npos) {
            if (!path_identifier(text)) return fail(invalid("invalid path identifier"));
            replace_all(draft.path, placeholder, text);
        } else {
            draft.out.emplace_back(std::string(f.name), std::move(text));
        }
        return {};
    }
};

}  // namespace

const exchange::table::Table& endpoint_table() {
    static const auto& table = exchange::table::exchange_table(kExchange, "endpoints_");
    return table;
}

Served KrakenClient::table_request(const Entry& entry, Params params) const {
    const Row& row = *entry.row;
    VORN_CO_TRY(draft, exchange::table::prepare(EndpointRows{*this}, row, params, kOptions));
    if (row.name == "get_futures_account_log_csv") {
        VORN_CO_TRY(response, co_await request_raw(row.method, draft.spot, std::move(draft.path), std::move(draft.out),
                                                   std::nullopt, true));
        VORN_CO_TRY_VOID(response.ensure_success());
        VORN_CO_TRY(text, response.text());
        if (text::trim_start(text).starts_with('{')) VORN_CO_TRY_VOID(signing::validate_response(response));
        ValidatedResponse answer{response.status, std::move(response.headers), json::Value(std::move(text))};
        co_return answer;
    }
    co_return co_await request(row.method, draft.spot, std::move(draft.path), std::move(draft.out), std::nullopt,
                               !row.is_public());
}

}  // namespace vorn::exchanges::kraken
