#include "kit/table/request.hpp"

#include <algorithm>
#include <vector>

#include "decimal/decimal.hpp"
#include "text/text.hpp"

namespace vorn::exchange::table {

namespace {

bool is_int_kind(std::string_view k) noexcept {
    return k == "i" || k == "int" || k == "integer" || k == "long" || k == "int64";
}

}  // namespace

const Field* field_by_wire(const Row& row, std::string_view wire) noexcept {
    for (const auto& f : row.fields) {
        if (f.wire == wire) return &f;
    }
    return nullptr;
}

Status check_names(const Row& row, const Params& params, const ParamTexts& texts, NameRules rules) {
    const ParamView view(params, texts);
    for (std::size_t i = 0; i < params.size(); ++i) {
        const auto& [name, value] = params[i];
        if (!row.accepts_name(name)) return fail(view.error(texts.unknown, {name}));
        if (!rules.duplicates) {
            for (std::size_t j = 0; j < i; ++j) {
                if (params[j].first == name) return fail(view.error(texts.duplicate, {name}));
            }
        }
        if (!rules.blanks && text::blank(value)) return fail(view.error(texts.blank, {name}));
    }
    return {};
}

Status check_required(const Row& row, const ParamView& params, const std::optional<SymbolAlias>& alias) {
    for (const auto& f : row.fields) {
        if (!f.required || params.has(f.name)) continue;
        if (alias && f.name == alias->field && params.has(alias->product)) continue;
        return fail(params.error(params.texts().missing, {f.name}));
    }
    return {};
}

Status check_alias(const ParamView& params, const SymbolAlias& alias) {
    if (!alias.both.empty() && params.has(alias.product) && params.has(alias.field)) {
        return fail(VornError::message(std::string(alias.both)));
    }
    return {};
}

Status check_fields(const Row& row, const ParamView& params) {
    for (const auto& f : row.fields) {
        if (!params.has(f.name)) continue;
        if (is_int_kind(f.kind)) {
            VORN_TRY_VOID(params.i64(f.name));
        } else if (f.kind == "uint") {
            VORN_TRY_VOID(params.u64(f.name));
        } else if (f.kind == "b" || f.kind == "bool" || f.kind == "boolean") {
            VORN_TRY_VOID(params.boolean(f.name));
        } else if (f.kind == "d" || f.kind == "decimal") {
            VORN_TRY_VOID(params.positive_decimal(f.name));
        }
        if (!f.choices.empty()) VORN_TRY_VOID(params.one_of(f.name, f.choices));
    }
    return {};
}

Result<json::Value> json_object(const Row& row, const Params& pairs) {
    json::Object object;
    for (const auto& [name, value] : pairs) {
        const Field* f = field_by_wire(row, name);
        if (!f) {
            object.insert_or_assign(name, json::Value(value));
            continue;
        }
        VORN_TRY(encoded, f->spec.encode(value));
        object.insert_or_assign(name, std::move(encoded));
    }
    return json::Value(std::move(object));
}

Result<http::HttpRequest> build_request(const Row& row, std::string base_url, Params pairs) {
    http::HttpRequest request(row.method, std::move(base_url), std::string(row.path));
    switch (row.body) {
    case Body::Query:
        request.query_pairs = std::move(pairs);
        break;
    case Body::Form:
        request.set_form(std::move(pairs));
        break;
    case Body::Json: {
        VORN_TRY(body, json_object(row, pairs));
        request.set_json(std::move(body));
        break;
    }
    }
    return request;
}

}  // namespace vorn::exchange::table
