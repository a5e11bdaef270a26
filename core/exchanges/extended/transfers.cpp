// Transfers between subaccounts: the caller signed the settlement with its
// Stark key; the body is checked field by field and posted as given.

#include "error/text.hpp"
#include "exchanges/extended/families.hpp"

namespace vorn::exchanges::extended {

namespace {

using params::json_string;
using params::json_u64;
using params::required_object;

Status check_transfer(const json::Object& body) {
    VORN_TRY(from, json_u64(body, "fromAccount"));
    VORN_TRY(to, json_u64(body, "toAccount"));
    if (from == to) return fail_message("Extended internal transfer requires distinct subaccounts");
    VORN_TRY(amount, json_string(body, "amount"));
    VORN_TRY_VOID(params::validate_positive_decimal("amount", amount));
    VORN_TRY_VOID(json_string(body, "transferredAsset"));
    VORN_TRY(settlement, required_object(body, "settlement", "Extended transfer settlement must be an object"));
    for (std::string_view key : {"amount", "expirationTimestamp", "nonce", "receiverPositionId", "senderPositionId"}) {
        VORN_TRY_VOID(json_u64(*settlement, key));
    }
    for (std::string_view key : {"assetId", "receiverPublicKey", "senderPublicKey"}) {
        VORN_TRY_VOID(json_string(*settlement, key));
    }
    VORN_TRY(signature, required_object(*settlement, "signature", "Extended transfer signature must be an object"));
    VORN_TRY_VOID(json_string(*signature, "r"));
    VORN_TRY_VOID(json_string(*signature, "s"));
    return {};
}

}  // namespace

Answer submit_internal_transfer(const ExtendedClient& c, const ExtendedOp&, ExtendedParams p) {
    return c.dispatch_submit_internal_transfer(std::move(p));
}

boost::asio::awaitable<Result<ValidatedResponse>> ExtendedClient::dispatch_submit_internal_transfer(
    ExtendedParams p) const {
    VORN_CO_TRY_VOID(p.ensure_allowed({"body"}));
    VORN_CO_TRY(body, p.body_required());
    VORN_CO_TRY(object, params::body_object(body, "internal transfer"));
    VORN_CO_TRY_VOID(check_transfer(*object));
    co_return co_await private_post_value("/api/v1/user/transfer", {}, std::move(body));
}

}  // namespace vorn::exchanges::extended
