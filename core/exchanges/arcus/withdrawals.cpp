// The field-schema catalogue (withdrawals, commission rates, the referral and
// affiliate programme): typed parameters checked against each row's schema,
// sent as query or JSON body, signed where the row says so; and the
// withdrawal rules with the message an API-key withdrawal signs.

#include <algorithm>
#include <mutex>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "kit/table/embedded.hpp"
#include "exchanges/arcus/client.hpp"
#include "exchanges/arcus/signing.hpp"
#include "kit/schema/schema.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::arcus {

namespace schema_requests::field_schemas {

namespace {

// The catalogue rows in text order; the shipped texts always parse.
const std::vector<Endpoint>& catalogue() {
    static const auto* rows = [] {
        auto* out = new std::vector<Endpoint>();
        for (const auto& text : exchange::table::embedded_texts("arcus", "field_schemas")) {
            auto doc = json::parse(text.text);
            if (!doc || !doc->is_array()) continue;
            for (const auto& r : doc->as_array()) {
                Endpoint e;
                e.name = r.get("name")->as_string();
                e.method = r.get("method")->as_string();
                e.path = r.get("path")->as_string();
                e.is_signed = r.get("signed")->as_bool();
                e.schema = *r.get("schema");
                out->push_back(std::move(e));
            }
        }
        return out;
    }();
    return *rows;
}

}  // namespace

const Endpoint* endpoint(std::string_view name) {
    const auto& rows = catalogue();
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const Endpoint& e) { return e.name == name; });
    return it == rows.end() ? nullptr : &*it;
}

bool handles(std::string_view name, bool is_public) {
    const Endpoint* e = endpoint(name);
    if (!e) return false;
    if (e->method == "GET") return e->is_signed != is_public;
    return !is_public;
}

Status validate(const json::Value& value, const json::Value& schema, std::string_view label) {
    return schema::validate_with(value, schema, label, true, false);
}

}  // namespace schema_requests::field_schemas

namespace withdrawals {

Result<std::string> withdrawal_message(const json::Value& request, std::uint64_t timestamp_ns) {
    json::Object m;
    m.push_back("ad", json::Value(text::ascii_lower(request.get("ethereumAddress")->as_string())));
    const auto* index = request.get("accountIndex");
    m.push_back("ai", json::Value::from_u64(index ? index->as_u64().value_or(0) : 0));
    m.push_back("ct", json::Value::from_u64(timestamp_ns));
    m.push_back("n", *request.get("nonce"));
    m.push_back("op", json::Value::from_u64(5));
    auto amount = exchange::parse_i64(request.get("amount")->as_string());
    if (!amount) return fail(params::invalid(amount.error()));
    m.push_back("q", json::Value::from_i64(*amount));
    m.push_back("v", json::Value::from_u64(1));
    return json::Value(std::move(m)).dump();
}

}  // namespace withdrawals

Status ArcusClient::validate_withdrawal(const json::Value& request, bool is_signed) const {
    const auto* amount = request.get("amount");
    const std::string* text = amount ? amount->if_string() : nullptr;
    const bool digits = text && !text->empty() &&
                        std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; });
    auto n = digits ? exchange::parse_i64(*text) : std::unexpected<std::string_view>("");
    if (!n || *n < 1) return fail(params::invalid("withdrawal amount must be a positive int64 quantum string"));
    if (const auto* asset = request.get("spotAssetId")) {
        auto id = asset->as_u64();
        if (!id || *id >= 65536) return fail(params::invalid("spotAssetId must be uint16"));
    }
    if (is_signed) {
        if (!wallet_address_) return fail(params::invalid("configure the API key's master address"));
        const auto* index = request.get("accountIndex");
        const std::uint64_t ai = index ? index->as_u64().value_or(UINT64_MAX) : 0;
        if (!text::ascii_iequals(request.get("ethereumAddress")->as_string(), *wallet_address_) ||
            ai != account_index_) {
            return fail(params::invalid("API withdrawal must match the configured address and account index"));
        }
    } else {
        const auto* signature = request.get("signature");
        for (std::string_view part : {"r", "s"}) {
            std::string_view v = signature->get(part)->as_string();
            if (v.starts_with("0x")) v.remove_prefix(2);
            if (v.find_first_not_of('0') == std::string_view::npos) {
                return fail(params::invalid("signature r/s must be nonzero"));
            }
        }
    }
    return {};
}

Task<ValidatedResponse> ArcusClient::field_schema_request(std::string name, Params pairs) const {
    namespace fs = schema_requests::field_schemas;
    const fs::Endpoint* row = fs::endpoint(name);
    if (!row) co_return fail(params::invalid("unknown schema endpoint"));
    const json::Value* properties = row->schema.get("properties");
    std::map<std::string, json::Value, std::less<>> typed;
    for (const auto& [key, value] : pairs) {
        const json::Value* property = properties->get(key);
        if (!property) co_return fail(params::invalid(fill("unsupported parameter {}", key)));
        const json::Value* type = property->get("type");
        const std::string kind = type && type->is_string() ? type->as_string() : "string";
        VORN_CO_TRY(decoded, schema::decode(key, value, kind));
        if (typed.contains(key)) co_return fail(params::invalid(fill("duplicate parameter {}", key)));
        typed.emplace(key, std::move(decoded));
    }
    json::Object object;
    for (auto& [key, value] : typed) object.push_back(key, std::move(value));
    json::Value request_object(std::move(object));
    VORN_CO_TRY_VOID(fs::validate(request_object, row->schema, "request"));
    const auto* from = request_object.get("from");
    const auto* to = request_object.get("to");
    if (from && to && from->as_i64() && to->as_i64() && *from->as_i64() > *to->as_i64()) {
        co_return fail(params::invalid("from must not exceed to"));
    }
    if (row->is_signed && row->path.starts_with("/v1/affiliate/")) {
        const auto* address = request_object.get("address");
        if (!address || !address->is_string()) co_return fail(params::invalid("address is required"));
        if (!wallet_address_) co_return fail(params::invalid("configure the API key's master address"));
        if (!text::ascii_iequals(address->as_string(), *wallet_address_)) {
            co_return fail(params::invalid("address must match the configured master address"));
        }
    }
    if (row->path == "/v1/withdraw") VORN_CO_TRY_VOID(validate_withdrawal(request_object, row->is_signed));

    const bool is_get = row->method == "GET";
    http::HttpRequest request(is_get ? http::HttpMethod::Get : http::HttpMethod::Post, base_url_, row->path);
    if (is_get) {
        const auto& o = request_object.as_object();
        for (std::size_t i = 0; i < o.size(); ++i) {
            const auto& v = o.value(i);
            request.add_query(o.key(i), v.is_string() ? v.as_string() : v.dump());
        }
    }
    if (row->is_signed) {
        if (!key_) co_return fail(params::invalid("API signing key is required"));
        VORN_CO_TRY(ts, signing::timestamp_ns());
        const std::string action = row->path.substr(row->path.rfind('/') + 1);
        std::string message;
        if (is_get) {
            message = std::to_string(ts) + action;
        } else if (row->path == "/v1/withdraw") {
            VORN_CO_TRY(text, withdrawals::withdrawal_message(request_object, ts));
            message = std::move(text);
        } else {
            VORN_CO_TRY(text, signing::legacy_signing_message(ts, action, request_object.as_object()));
            message = std::move(text);
        }
        VORN_CO_TRY_VOID(sign_into(request, ts, message));
    }
    if (!is_get) request.set_json(std::move(request_object));
    co_return co_await execute(std::move(request));
}

}  // namespace vorn::exchanges::arcus
