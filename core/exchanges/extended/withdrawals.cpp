// Withdrawals: the bridge-quote commit and the caller-signed withdrawal,
// whose settlement the caller signed with its Stark key. The body is checked
// field by field and posted as given: never signed, completed or reordered.

#include <algorithm>

#include "decimal/decimal.hpp"
#include "error/text.hpp"
#include "exchanges/extended/families.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::extended {

namespace {

using params::json_string;
using params::json_u64;
using params::required_object;

Status check_withdrawal(const json::Object& body) {
    for (std::size_t i = 0; i < body.size(); ++i) {
        static constexpr std::string_view kFields[] = {"accountId", "amount",     "asset",      "chainId",
                                                       "quoteId",   "settlement", "description"};
        if (std::find(std::begin(kFields), std::end(kFields), body.key(i)) == std::end(kFields)) {
            return fail_message(vorn::fill("unsupported Extended withdrawal field: {}", body.key(i)));
        }
    }
    VORN_TRY_VOID(json_string(body, "chainId"));
    VORN_TRY(amount, json_string(body, "amount"));
    VORN_TRY_VOID(json_string(body, "asset"));
    VORN_TRY_VOID(json_u64(body, "accountId"));
    if (!decimal::is_positive_plain_decimal(amount)) {
        return fail_message("Extended amount requires a positive plain decimal string");
    }
    const json::Value* chain = body.find("chainId");
    if (!(chain->is_string() && chain->as_string() == "STRK")) VORN_TRY_VOID(json_string(body, "quoteId"));
    VORN_TRY(description, json_string(body, "description", false));
    if (description && text::char_count(*description) > 250) {
        return fail_message("Extended description must not exceed 250 characters");
    }
    VORN_TRY(settlement, required_object(body, "settlement", "Extended settlement must be an object"));
    VORN_TRY_VOID(json_string(*settlement, "recipient"));
    VORN_TRY_VOID(json_string(*settlement, "collateralId"));
    VORN_TRY_VOID(json_string(*settlement, "amount"));
    VORN_TRY_VOID(json_u64(*settlement, "positionId"));
    VORN_TRY_VOID(json_u64(*settlement, "salt"));
    VORN_TRY(expiration, required_object(*settlement, "expiration", "Extended expiration must be an object"));
    VORN_TRY_VOID(json_u64(*expiration, "seconds"));
    VORN_TRY(signature, required_object(*settlement, "signature", "Extended signature must be an object"));
    VORN_TRY_VOID(json_string(*signature, "r"));
    VORN_TRY_VOID(json_string(*signature, "s"));
    return {};
}

}  // namespace

Answer commit_bridge_quote(const ExtendedClient& c, const ExtendedOp&, ExtendedParams p) {
    VORN_CO_TRY_VOID(p.ensure_allowed({"id"}));
    VORN_CO_TRY(id, p.required("id"));
    Params query;
    query.emplace_back("id", std::string(id));
    co_return co_await c.request(HttpMethod::Post, "/api/v1/user/bridge/quote", std::move(query), std::nullopt, true);
}

Answer create_withdrawal_signed(const ExtendedClient& c, const ExtendedOp&, ExtendedParams p) {
    return c.create_withdrawal_signed_request(std::move(p));
}

boost::asio::awaitable<Result<ValidatedResponse>> ExtendedClient::create_withdrawal_signed_request(
    ExtendedParams p) const {
    VORN_CO_TRY_VOID(p.ensure_allowed({"body"}));
    VORN_CO_TRY(text, p.required("body"));
    auto body = json::parse_raw(text);
    if (!body) co_return fail_message("Extended body must be valid JSON");
    VORN_CO_TRY(object, params::body_object(*body, "withdrawal"));
    VORN_CO_TRY_VOID(check_withdrawal(*object));
    co_return co_await private_post_value("/api/v1/user/withdrawal", {}, std::move(*body));
}

}  // namespace vorn::exchanges::extended
