// The field-schema catalogue (tables/field_schemas_*.json: withdrawals,
// commission rates, the referral and affiliate programme): typed parameters
// checked against each row's request schema, sent as query or JSON body,
// signed where the row's "auth" says so; and the withdrawal rules with the
// message an API-key withdrawal signs.

#include <algorithm>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/arcus/client.hpp"
#include "exchanges/arcus/signing.hpp"
#include "kit/schema/schema.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::arcus {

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

Task<ValidatedResponse> ArcusClient::field_schema_request(const Entry& entry, Params pairs) const {
    const exchange::table::Row& row = *entry.row;
    const json::Value& request_schema = *row.source->get("schema");
    const json::Value* properties = request_schema.get("properties");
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
    VORN_CO_TRY_VOID(schema::validate_with(request_object, request_schema, "request", true, false));
    const auto* from = request_object.get("from");
    const auto* to = request_object.get("to");
    if (from && to && from->as_i64() && to->as_i64() && *from->as_i64() > *to->as_i64()) {
        co_return fail(params::invalid("from must not exceed to"));
    }
    const bool is_signed = row.is_signed();
    if (is_signed && row.path.starts_with("/v1/affiliate/")) {
        const auto* address = request_object.get("address");
        if (!address || !address->is_string()) co_return fail(params::invalid("address is required"));
        if (!wallet_address_) co_return fail(params::invalid("configure the API key's master address"));
        if (!text::ascii_iequals(address->as_string(), *wallet_address_)) {
            co_return fail(params::invalid("address must match the configured master address"));
        }
    }
    if (row.path == "/v1/withdraw") VORN_CO_TRY_VOID(validate_withdrawal(request_object, is_signed));

    const bool is_get = row.method == http::HttpMethod::Get;
    http::HttpRequest request(row.method, base_url_, std::string(row.path));
    if (is_get) {
        const auto& o = request_object.as_object();
        for (std::size_t i = 0; i < o.size(); ++i) {
            const auto& v = o.value(i);
            request.add_query(o.key(i), v.is_string() ? v.as_string() : v.dump());
        }
    }
    if (is_signed) {
        if (!key_) co_return fail(params::invalid("API signing key is required"));
        VORN_CO_TRY(ts, signing::timestamp_ns());
        const std::string action(row.path.substr(row.path.rfind('/') + 1));
        std::string message;
        if (is_get) {
            message = std::to_string(ts) + action;
        } else if (row.path == "/v1/withdraw") {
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
