// The two single-row routes of tables/routes.json that share one procedure:
// "create_withdrawal" and the RFQ quote "submit_rfq_quote". Their fields are
// checked by the core's route check, then the JSON body is built from them,
// the four borrow/lend flags and each route's own "clientId" rule.

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/backpack/client.hpp"
#include "kit/schema/tables.hpp"

namespace vorn::exchanges::backpack {

namespace {

constexpr std::uint64_t kMaxU32 = 4294967295u;
constexpr std::size_t kMaxClientIdBytes = 255;

// The core route of a row: every field decoded by its kind ("decimal"
// fields as positive plain decimals), required fields required.
schema::Route route_of(const Row& row) {
    schema::Route route;
    route.name = row.name;
    route.path = row.path;
    route.method = row.method;
    route.instruction = row.text("instruction");
    for (const auto& field : row.fields) {
        route.strings.push_back(field.name);
        if (field.required) route.required.push_back(field.name);
        if (field.kind == "decimal") route.decimals.push_back(field.name);
    }
    return route;
}

Status recipient_information(json::Value& body, std::string_view text) {
    auto parsed = json::parse_raw(text);
    if (!parsed || !parsed->is_object()) return fail(params::invalid("recipientInformation requires an object"));
    const json::Value* id = parsed->get("withdrawal_address_id");
    const auto n = id ? id->as_i64() : std::nullopt;
    if (!n || *n < -2147483648LL || *n > 2147483647LL) {
        return fail(params::invalid("recipientInformation.withdrawal_address_id requires int32"));
    }
    const json::Object& members = parsed->as_object();
    for (std::size_t i = 0; i < members.size(); ++i) {
        const std::string& key = members.key(i);
        const json::Value& v = members.value(i);
        const bool ok = key == "withdrawal_address_id" || (key == "withdrawal_purpose" && v.is_string()) ||
                        (key == "sanctions_representation" && v.is_bool());
        if (!ok) return fail(params::invalid(fill("invalid recipientInformation.{}", key)));
    }
    body.as_object().insert_or_assign("recipientInformation", std::move(*parsed));
    return {};
}

}  // namespace

boost::asio::awaitable<Result<ValidatedResponse>> BackpackClient::route_request(const Entry& entry,
                                                                                Params params) const {
    const Row& row = *entry.row;
    const BackpackParams view(params);
    const schema::Route route = route_of(row);
    VORN_CO_TRY_VOID(route.validate([&](std::string_view name) { return view.get(name); }));
    VORN_CO_TRY_VOID(view.ensure_allowed(row.accepts));

    json::Value body{json::Object()};
    for (std::string_view name : route.strings) params::insert_optional_string(body, name, view.get(name));
    for (std::string_view name : {"autoLend", "autoLendRedeem", "autoBorrow", "autoBorrowRepay"}) {
        auto value = view.get(name);
        if (!value) continue;
        if (*value != "true" && *value != "false") co_return fail(params::invalid(fill("{} requires a boolean", name)));
        body.as_object().insert_or_assign(std::string(name), json::Value(*value == "true"));
    }
    if (row.text("family") == "quote") {
        if (auto id = view.get("clientId")) {
            auto n = exchange::parse_u64(*id);
            if (!n || *n > kMaxU32) co_return fail(params::invalid("clientId requires uint32"));
            body.as_object().insert_or_assign("clientId", json::Value::from_u64(*n));
        }
    } else {
        if (auto id = view.get("clientId"); id && (id->size() > kMaxClientIdBytes || id->starts_with("fulfill-"))) {
            co_return fail(params::invalid("clientId must be at most 255 bytes and must not start with fulfill-"));
        }
        if (auto info = view.get("recipientInformation")) VORN_CO_TRY_VOID(recipient_information(body, *info));
    }
    co_return co_await private_post_value(std::string(route.instruction), std::string(route.path), std::move(body));
}

}  // namespace vorn::exchanges::backpack
