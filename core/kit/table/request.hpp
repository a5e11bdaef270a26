#pragma once
// The steps of a table-driven request, each usable on its own. The engine
// (engine.hpp) runs them in the order an exchange lists; the texts are the
// exchange's ParamTexts and SymbolAlias.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "kit/params.hpp"
#include "kit/table/table.hpp"
#include "http/message.hpp"
#include "json/value.hpp"

namespace vorn::exchange::table {

// The caller's name for an instrument ("product_symbol") and the row's field
// that carries the exchange symbol ("symbol", "instId", ...). A required
// symbol field is satisfied by either; `both` (when not empty) is the message
// for a call that gives both, `missing` (when not empty) the message for a
// required symbol field that has neither (else the ParamTexts `missing`).
struct SymbolAlias {
    std::string_view product = "product_symbol";
    std::string_view field = "symbol";
    std::string_view both = {};
    std::string_view missing = {};
};

// Walks the pairs in order; the first pair whose name the row does not accept
// fails with `unknown`, a name seen before with `duplicate` (when
// `duplicates` is false), a blank value with `blank` (when `blanks` is false
// and `blank_allowed`, when given, does not allow it for this row and name).
struct NameRules {
    bool duplicates = false;
    bool blanks = false;
    bool (*blank_allowed)(const Row& row, std::string_view name) = nullptr;
};
Status check_names(const Row& row, const Params& params, const ParamTexts& texts, NameRules rules = {});

// Every required field must be given (`missing`); a required symbol field is
// also satisfied by the alias's product name.
Status check_required(const Row& row, const ParamView& params, const std::optional<SymbolAlias>& alias);

// The alias's `both` message when both names are given.
Status check_alias(const ParamView& params, const SymbolAlias& alias);

// One given value against its field's kind: "int" and "uint" (the ParamTexts
// `integer`), "bool" (`boolean`), "decimal" (`decimal`); other kinds pass.
Status check_kind(const Field& field, const ParamView& params);

// Each given value against its field's choices (`one_of`); an array field's
// choices are its elements', left to the exchange's kind check.
Status check_choices(const Row& row, const ParamView& params);

// The row's groups, in row order: the first whose rule fails gives its text.
Status check_groups(const Row& row, const ParamView& params);

// One given value of the Fields step (engine.hpp): not blank (`blank`, as
// the NameRules allow), then one of the field's choices (`one_of`).
Status check_value(const Row& row, const Field& field, std::string_view value, const ParamView& params,
                   const NameRules& names);

// The pairs the request carries, in the caller's order, under their wire
// names; the alias's product symbol, mapped by `map_symbol`, is appended
// under the symbol field's wire name.
template <class MapSymbol>
Result<Params> request_pairs(const Row& row, const Params& params, const std::optional<SymbolAlias>& alias,
                             MapSymbol&& map_symbol);

// The pairs as a JSON object in pair order, each value encoded by its
// field's kind and schema (see schema::Field::encode); names that are no
// field stay texts.
Result<json::Value> json_object(const Row& row, const Params& pairs);

// The request of a row: the pairs as the query (Body::Query), a form body or
// a JSON object body.
Result<http::HttpRequest> build_request(const Row& row, std::string base_url, Params pairs);

// ---- template definitions ----

const Field* field_by_wire(const Row& row, std::string_view wire) noexcept;

template <class MapSymbol>
Result<Params> request_pairs(const Row& row, const Params& params, const std::optional<SymbolAlias>& alias,
                             MapSymbol&& map_symbol) {
    Params out;
    out.reserve(params.size() + 1);
    std::optional<std::string_view> product;
    for (const auto& [name, value] : params) {
        if (alias && name == alias->product) {
            if (!product) product = value;
            continue;
        }
        // The accepted names start with the fields' names, in field order.
        const auto accepted = std::find(row.accepts.begin(), row.accepts.end(), name);
        if (accepted == row.accepts.end()) continue;
        const auto index = static_cast<std::size_t>(accepted - row.accepts.begin());
        const Field* f = index < row.fields.size() ? &row.fields[index] : nullptr;
        out.emplace_back(f ? std::string(f->wire) : name, value);
    }
    if (product) {
        VORN_TRY(symbol, map_symbol(*product));
        const Field* f = row.field(alias->field);
        out.emplace_back(f ? std::string(f->wire) : std::string(alias->field), std::move(symbol));
    }
    return out;
}

}  // namespace vorn::exchange::table
