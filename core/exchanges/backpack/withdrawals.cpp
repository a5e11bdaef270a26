// The two single-row routes of tables/routes.json that share one procedure:
// "create_withdrawal" and the RFQ quote "submit_rfq_quote". Their fields are
// checked and placed in the JSON body by the table engine, then come the four
// borrow/lend flags and each route's own "clientId" rule.

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/backpack/client.hpp"
#include "kit/schema/schema.hpp"
#include "kit/table/engine.hpp"

namespace vorn::exchanges::backpack {

namespace {

constexpr std::uint64_t kMaxU32 = 4294967295u;
constexpr std::size_t kMaxClientIdBytes = 255;

using exchange::table::Field;
using exchange::table::Step;

constexpr exchange::ParamTexts kRouteTexts{
    .unknown = kParamTexts.unknown,
    .duplicate = kParamTexts.duplicate,
    .blank = kParamTexts.blank,
    .missing = "{}: required parameter is missing",
    .invalid = kParamTexts.invalid,
};

// The required fields, each given field decoded and the names (one check),
// then each field placed in the body in row order.
constexpr Step kOrder[] = {Step::Required, Step::Check, Step::Fields};
constexpr exchange::table::SendOptions kOptions{.names = {.blanks = true}, .order = kOrder};

// The client as the table engine sees a withdrawal or quote route.
struct RouteRows {
    const exchange::ParamTexts& param_texts() const { return kRouteTexts; }

    // Each given field decoded by the schema engine ("decimal" fields as
    // positive plain decimals, a text beginning with "{" or "[" as JSON),
    // then the names pair by pair: unknown, blank, repeated.
    Status check(const Row& row, const exchange::ParamView& params) const {
        for (const auto& field : row.fields) {
            const auto value = params.get(field.name);
            if (!value) continue;
            const std::string_view kind = field.kind == "decimal"                               ? "decimal"
                                          : value->starts_with('{') || value->starts_with('[') ? "json"
                                                                                                : "string";
            VORN_TRY_VOID(schema::decode(field.name, *value, kind));
        }
        return BackpackParams(params.pairs()).ensure_allowed(row.accepts);
    }

    json::Value start(const Row&, const exchange::ParamView&) const { return json::Value{json::Object()}; }
    Status place(json::Value& body, const Row&, const Field& field, std::string_view value, bool) const {
        body.as_object().insert_or_assign(std::string(field.name), json::Value(value));
        return {};
    }
};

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
    VORN_CO_TRY(body, exchange::table::prepare(RouteRows{}, row, params, kOptions));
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
    co_return co_await private_post_value(std::string(row.text("instruction")), std::string(row.path), std::move(body));
}

}  // namespace vorn::exchanges::backpack
