// Withdrawals: create (or its sandbox form), one by id, and the status by
// either id.

#include "exchanges/ondo/withdrawals.hpp"

#include "decimal/decimal.hpp"
#include "error/text.hpp"
#include "exchanges/ondo/account.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::ondo::withdrawals {

// The name picks the route: only "sandbox_withdrawal" takes the sandbox form, and any other name
// makes a real withdrawal. The checks below run in order, and the first one that fails returns
// before any request is sent.
boost::asio::awaitable<Result<ValidatedResponse>> dispatch_create_withdrawal(const OndoClient& client,
                                                                             std::string_view name, Params params) {
    const bool sandbox = name == "sandbox_withdrawal";
    const OndoParams view(params);
    // The sandbox body has no network or address keys, so those two are neither required nor
    // checked there.
    Result<json::Value> built =
        sandbox ? view.body({"customer_withdrawal_id", "symbol", "amount", "from"},
                            {"customer_withdrawal_id", "symbol", "amount", "from"}, {}, {}, {"from"})
                : view.body({"customer_withdrawal_id", "symbol", "network", "amount", "address", "from"},
                            {"customer_withdrawal_id", "symbol", "network", "amount", "address"}, {}, {}, {"from"});
    VORN_CO_TRY(body, std::move(built));
    VORN_CO_TRY_VOID(account::require_string_fields(body, {"customer_withdrawal_id", "symbol", "amount"}));
    // The string-field check just above runs first, so amount is present and can be read as a
    // string here.
    if (!decimal::is_positive_plain_decimal(body.get("amount")->as_string())) {
        co_return fail_message("Ondo withdrawal amount must be a positive plain decimal string");
    }
    if (!sandbox) {
        VORN_CO_TRY_VOID(account::require_string_fields(body, {"address"}));
        // A real withdrawal must name one of these three networks; any other value fails.
        VORN_CO_TRY_VOID(account::require_enum_field(body, "network", {"avalanche", "ethereum", "solana"}));
    }
    // "from" is optional, and it is checked as an account wallet key only when it is present.
    if (body.get("from")) VORN_CO_TRY_VOID(account::validate_account_wallet_key(body, "from"));
    // The same sandbox flag that shaped the body also picks the endpoint.
    co_return co_await client.private_post(sandbox ? "/v1/sandbox_withdrawal" : "/v1/withdraw", std::move(body));
}

boost::asio::awaitable<Result<ValidatedResponse>> get_withdrawal_request(const OndoClient& client, Params params) {
    const OndoParams view(params);
    // withdrawalID is the only parameter accepted, and it goes into the URL path rather than the
    // query.
    VORN_CO_TRY_VOID(view.ensure_allowed({"withdrawalID"}));
    VORN_CO_TRY(id, view.path_segment("withdrawalID"));
    co_return co_await client.private_get(params::path_with_id("/v1/wallet/withdrawals", id), {});
}

boost::asio::awaitable<Result<ValidatedResponse>> get_withdrawal_status_request(const OndoClient& client,
                                                                                Params params) {
    VORN_CO_TRY(body,
                OndoParams(params).body({"withdrawal_id", "customer_withdrawal_id"}, {}, {}, {}, {}));
    // The two flags are equal when both ids are given or neither is, and either case fails.
    if (static_cast<bool>(body.get("withdrawal_id")) == static_cast<bool>(body.get("customer_withdrawal_id"))) {
        co_return fail_message("Ondo withdrawal status requires exactly one of withdrawal_id or customer_withdrawal_id");
    }
    // Each id that is present must be a string.
    VORN_CO_TRY_VOID(account::optional_string_field(body, "withdrawal_id"));
    VORN_CO_TRY_VOID(account::optional_string_field(body, "customer_withdrawal_id"));
    co_return co_await client.private_post(std::string("/v1/get_withdrawal_status"), std::move(body));
}

}  // namespace vorn::exchanges::ondo::withdrawals
