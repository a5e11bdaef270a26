// The field-schema catalogue: each caller text is decoded by its schema,
// reshaped and checked by the schema engine, placed by its location, and the
// operation's cross-field rules run before one signed request is sent.
// Messages of this step take the form "Kraken: {}", except those of the
// schema engine and "unsupported Kraken parameter: {}".

#include "exchanges/kraken/field_schemas.hpp"

#include <algorithm>
#include <set>

#include "decimal/decimal.hpp"
#include "error/text.hpp"
#include "exchanges/kraken/client.hpp"
#include "exchanges/kraken/signing.hpp"
#include "kit/schema/schema.hpp"
#include "http/message.hpp"

namespace vorn::exchanges::kraken {

namespace field_schemas {

namespace {

using params::invalid;

const json::Value* member(const json::Object& values, std::string_view name) { return values.find(name); }

bool nonempty_string(const json::Value* v) { return v && v->is_string() && !v->as_string().empty(); }

Status side_pricing(const json::Value& value) {
    const std::string* text = value.if_string();
    if (!text) return fail(invalid("side pricing must be a JSON array"));
    auto parsed = json::parse_raw(*text);
    if (!parsed || !parsed->is_array()) return fail(invalid("side pricing must be a JSON array"));
    const json::Array& legs = parsed->as_array();
    const bool good = !legs.empty() && std::all_of(legs.begin(), legs.end(), [](const json::Value& leg) {
        return leg.is_object() && nonempty_string(leg.get("tradeable")) && leg.get("price") && leg.get("price")->is_number();
    });
    if (!good) return fail(invalid("side pricing requires tradeable and numeric price"));
    return {};
}

Status rfq_legs(const json::Value* document) {
    const json::Value* legs = document ? document->get("legs") : nullptr;
    if (!legs || !legs->is_array()) return fail(invalid("RFQ legs must be an array"));
    std::set<std::string> seen;
    bool good = !legs->as_array().empty();
    for (const auto& leg : legs->as_array()) {
        if (!good) break;
        const json::Value* tradeable = leg.get("tradeable");
        good = seen.insert(tradeable && tradeable->is_string() ? tradeable->as_string() : std::string()).second;
        const json::Value* size = leg.get("size");
        if (good && size && size->is_number() && size->as_f64() == 0.0) good = false;
    }
    if (!good) return fail(invalid("RFQ legs must be nonempty, unique and nonzero"));
    return {};
}

Status affiliate(const json::Object& values) {
    const bool iiban = values.contains("iiban");
    const bool start = values.contains("start_date");
    const bool end = values.contains("end_date");
    if (values.contains("activity_date")) {
        if (iiban || start || end) return fail(invalid("activity_date and history parameters are mutually exclusive"));
        return {};
    }
    if (!iiban || !start || !end) return fail(invalid("history requires iiban, start_date and end_date"));
    if (const json::Value* all = member(values, "all_users"); all && all->is_bool() && all->as_bool()) {
        return fail(invalid("all_users is only available for daily activity"));
    }
    const json::Value* from = member(values, "start_date");
    const json::Value* to = member(values, "end_date");
    if (from->is_string() && to->is_string() && from->as_string() > to->as_string()) {
        return fail(invalid("start_date must not exceed end_date"));
    }
    const json::Value* ids = member(values, "iiban");
    std::string_view rest = ids->is_string() ? std::string_view(ids->as_string()) : std::string_view();
    std::set<std::string_view> seen;
    for (;;) {
        const std::size_t comma = rest.find(',');
        const std::string_view piece = rest.substr(0, comma);
        if (piece.empty() || !seen.insert(piece).second || seen.size() > 10) {
            return fail(invalid("iiban requires 1..10 distinct identifiers"));
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return {};
}

}  // namespace

Status validate(const json::Value& value, const json::Value& schema, std::string_view name) {
    return schema::validate_with(value, schema, name, false, false);
}

Status validate_endpoint(std::string_view operation, const json::Object& values) {
    const auto given = [&](std::string_view name) { return values.contains(name); };
    if (operation == "place_rfq_offer") {
        const bool flat = given("bid") || given("ask");
        const bool per_leg = given("bidSide") || given("askSide");
        if (flat == per_leg) return fail(invalid("supply bid/ask or per-leg bidSide/askSide exclusively"));
        for (std::string_view side : {"bidSide", "askSide"}) {
            if (const json::Value* v = member(values, side)) VORN_TRY_VOID(side_pricing(*v));
        }
    } else if (operation == "create_user_rfq") {
        VORN_TRY_VOID(rfq_legs(member(values, "json")));
    } else if (operation == "accept_rfq_offer") {
        if (given("bidAccepted") == given("askAccepted")) {
            return fail(invalid("exactly one of bidAccepted or askAccepted is required"));
        }
    } else if (operation == "add_assignment_program") {
        if (given("baseCurrency") != given("quoteCurrency")) {
            return fail(invalid("baseCurrency and quoteCurrency are required together"));
        }
        const json::Value* type = member(values, "contractType");
        if (type && type->is_string() && type->as_string() == "flex" && !given("contract") && !given("baseCurrency")) {
            return fail(invalid("flex assignment requires contract or base/quote currencies"));
        }
    } else if (operation == "create_spot_withdrawal") {
        const json::Value* amount = member(values, "amount");
        if (!amount || !amount->is_string() || !decimal::is_positive_plain_decimal(amount->as_string())) {
            return fail(invalid("amount must be a positive plain decimal string"));
        }
    } else if (operation == "update_funding_address") {
        const json::Value* body = member(values, "body");
        if (!nonempty_string(body ? body->get("name") : nullptr)) return fail(invalid("body.name is required"));
    } else if (operation == "claim_funding_deposit_address") {
        const json::Value* body = member(values, "body");
        if (!nonempty_string(body ? body->get("method_id") : nullptr)) return fail(invalid("body.method_id is required"));
    } else if (operation == "update_rfq_assignment_max_leverage") {
        const json::Value* leverage = member(values, "maxLeverage");
        auto n = leverage && leverage->is_number() ? leverage->as_f64() : std::nullopt;
        if (!n || !(*n > 0)) return fail(invalid("maxLeverage must be positive"));
    } else if (operation == "get_affiliate_daily_activity") {
        VORN_TRY_VOID(affiliate(values));
    }
    return {};
}

Status nested_query(std::string_view name, const json::Value& value, Params& pairs) {
    switch (value.type()) {
    case json::Type::Null:
        return {};
    case json::Type::String:
        pairs.emplace_back(std::string(name), value.as_string());
        return {};
    case json::Type::Bool:
    case json::Type::Number:
        pairs.emplace_back(std::string(name), value.dump());
        return {};
    case json::Type::Array: {
        std::string list = "[";
        for (const auto& item : value.as_array()) {
            if (!item.is_string()) return fail(invalid("query list requires strings"));
            if (list.size() > 1) list += ", ";
            list += concat("'", item.as_string(), "'");
        }
        list += "]";
        pairs.emplace_back(std::string(name), std::move(list));
        return {};
    }
    case json::Type::Object: {
        const json::Object& object = value.as_object();
        for (std::size_t i = 0; i < object.size(); ++i) {
            VORN_TRY_VOID(nested_query(concat(name, "[", object.key(i), "]"), object.value(i), pairs));
        }
        return {};
    }
    }
    return {};
}

}  // namespace field_schemas

namespace {

using exchange::table::Field;
using exchange::table::Row;
using params::invalid;

bool decodes_as_json(const json::Value& schema) {
    if (!schema.is_object()) return false;
    if (schema.get("oneOf") || schema.get("allOf")) return true;
    const json::Value* type = schema.get("type");
    const std::string* t = type ? type->if_string() : nullptr;
    return t && (*t == "array" || *t == "boolean" || *t == "integer" || *t == "number" || *t == "object");
}

bool path_text(std::string_view v) {
    return std::all_of(v.begin(), v.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

// What one catalogue call sends, assembled field by field.
struct Assembled {
    std::string path;
    Params query;
    std::optional<json::Value> body;
    json::Object body_fields;
    json::Object values;
};

Result<Assembled> assemble(const Row& row, const KrakenParams& view) {
    static const json::Value kNoSchema;
    const bool header = row.text("signing") == "header";
    Assembled a;
    a.path = std::string(row.path);
    for (const Field& f : row.fields) {
        const auto raw = view.get(f.name);
        if (!raw) {
            if (f.required) return fail(invalid(fill("{} is required", f.name)));
            continue;
        }
        if (raw->empty()) return fail(invalid(fill("{} cannot be empty", f.name)));
        const json::Value& schema = f.schema ? *f.schema : kNoSchema;
        const bool as_json = decodes_as_json(schema);
        json::Value decoded;
        if (as_json) {
            auto parsed = json::parse_raw(*raw);
            if (!parsed) return fail(invalid(fill("invalid {} JSON value", f.name)));
            decoded = std::move(*parsed);
        } else {
            decoded = json::Value(*raw);
        }
        VORN_TRY(shaped, schema::encode_shape(decoded, schema, f.name));
        VORN_TRY_VOID(field_schemas::validate(shaped, schema, f.name));
        if (f.location == "path") {
            if (!path_text(*raw)) return fail(invalid("invalid path identifier"));
            const std::string placeholder = concat("{", f.name, "}");
            for (std::size_t at = a.path.find(placeholder); at != std::string::npos;
                 at = a.path.find(placeholder, at + raw->size())) {
                a.path.replace(at, placeholder.size(), *raw);
            }
        } else if (f.location == "query") {
            if (header) {
                VORN_TRY_VOID(field_schemas::nested_query(f.name, shaped, a.query));
            } else if (!as_json || shaped == decoded) {
                a.query.emplace_back(std::string(f.name), std::string(*raw));
            } else {
                a.query.emplace_back(std::string(f.name), shaped.dump());
            }
        } else if (f.location == "body") {
            a.body = shaped;
        } else if (f.location == "body_field") {
            a.body_fields.push_back(std::string(f.name), shaped);
        } else if (f.location != "header") {
            return fail(invalid("unknown embedded parameter location"));
        }
        a.values.push_back(std::string(f.name), std::move(shaped));
    }
    VORN_TRY_VOID(field_schemas::validate_endpoint(row.name, a.values));
    return a;
}

}  // namespace

const exchange::table::Table& field_schema_table() {
    static const auto& table = exchange::table::exchange_table(kExchange, "field_schemas_");
    return table;
}

Served KrakenClient::field_schema_request(const Entry& entry, Params params) const {
    const Row& row = *entry.row;
    const KrakenParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed(row.accepts));
    VORN_CO_TRY(a, assemble(row, view));
    // The catalogue's verbs are GET, POST, PUT and DELETE.
    if (row.method == HttpMethod::Patch) co_return fail(invalid("unknown HTTP verb"));
    const HttpMethod method = row.method;
    const std::string_view signing_mode = row.text("signing");
    if (signing_mode == "spot") {
        co_return co_await request(method, true, std::move(a.path), {}, json::Value(std::move(a.body_fields)).dump(),
                                   true);
    }
    if (signing_mode != "header") {
        co_return co_await request(method, false, std::move(a.path), std::move(a.query), std::nullopt, true);
    }

    VORN_CO_TRY(credentials, spot_credentials());
    VORN_CO_TRY(nonce, signing::next_nonce());
    const std::string nonce_text = std::to_string(nonce);
    const std::string query = signing::encode_params(a.query);
    std::string path = query.empty() ? std::move(a.path) : concat(a.path, "?", query);
    std::string body = a.body ? a.body->dump() : std::string();
    VORN_CO_TRY(signature, signing::spot_signature(path, nonce_text, body, credentials.second));
    http::HttpRequest request(method, spot_base_url(), std::move(path));
    request.set_header("API-Key", std::string(credentials.first));
    request.set_header("API-Sign", std::move(signature));
    request.set_header("API-Nonce", nonce_text);
    if (auto otp = view.get("otp")) request.set_header("API-OTP", std::string(*otp));
    if (a.body) {
        request.set_header("Content-Type", "application/json");
        request.set_raw(std::move(body));
    }
    co_return co_await http_.execute(std::move(request), false);
}

}  // namespace vorn::exchanges::kraken
