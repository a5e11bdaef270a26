#include "kit/table/request.hpp"

#include <algorithm>
#include <vector>

#include "decimal/decimal.hpp"
#include "text/text.hpp"

namespace vorn::exchange::table {

namespace {

bool blank_refused(const Row& row, std::string_view name, std::string_view value, const NameRules& rules) {
    return !rules.blanks && text::blank(value) &&
           !(rules.blank_allowed && rules.blank_allowed(row, name));
}

Status check_choice(const Field& f, std::string_view value, const ParamView& params) {
    if (f.choices.empty() || f.kind == "array") return {};
    if (std::find(f.choices.begin(), f.choices.end(), value) != f.choices.end()) return {};
    std::string joined;
    for (std::size_t i = 0; i < f.choices.size(); ++i) {
        if (i) joined += ", ";
        joined += f.choices[i];
    }
    return fail(params.error(params.texts().one_of, {f.name, value, joined}));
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
        if (blank_refused(row, name, value, rules)) return fail(view.error(texts.blank, {name}));
    }
    return {};
}

Status check_required(const Row& row, const ParamView& params, const std::optional<SymbolAlias>& alias) {
    for (const auto& f : row.fields) {
        if (!f.required || params.has(f.name)) continue;
        const bool symbol = alias && f.name == alias->field;
        if (symbol && params.has(alias->product)) continue;
        if (symbol && !alias->missing.empty()) return fail(VornError::message(std::string(alias->missing)));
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

Status check_kind(const Field& f, const ParamView& params) {
    if (f.kind == "int") {
        VORN_TRY_VOID(params.i64(f.name));
    } else if (f.kind == "uint") {
        VORN_TRY_VOID(params.u64(f.name));
    } else if (f.kind == "bool") {
        VORN_TRY_VOID(params.boolean(f.name));
    } else if (f.kind == "decimal") {
        VORN_TRY_VOID(params.positive_decimal(f.name));
    }
    return {};
}

Status check_choices(const Row& row, const ParamView& params) {
    for (const auto& f : row.fields) {
        if (f.choices.empty()) continue;
        if (auto value = params.get(f.name)) VORN_TRY_VOID(check_choice(f, *value, params));
    }
    return {};
}

Status check_groups(const Row& row, const ParamView& params) {
    for (const auto& g : row.groups) {
        std::size_t given = 0;
        for (auto name : g.names) given += params.has(name) ? 1 : 0;
        const bool ok = g.rule == GroupRule::AtLeastOne   ? given >= 1
                        : g.rule == GroupRule::ExactlyOne ? given == 1
                                                          : given <= 1;
        if (!ok) return fail(VornError::message(std::string(g.text)));
    }
    return {};
}

Status check_value(const Row& row, const Field& field, std::string_view value, const ParamView& params,
                   const NameRules& names) {
    if (blank_refused(row, field.name, value, names)) return fail(params.error(params.texts().blank, {field.name}));
    return check_choice(field, value, params);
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
