#pragma once
// What the hand-written families share inside the Extended client.

#include "exchanges/extended/client.hpp"

namespace vorn::exchanges::extended {

using Answer = boost::asio::awaitable<Result<ValidatedResponse>>;

// A signed GET of op.path after op.check, sending the caller's pairs named
// in op.query in the caller's order.
Answer simple_read(const ExtendedClient& client, const ExtendedOp& op, ExtendedParams params);

namespace account {
// The accepted-name check of the history reads ("market" repeatable), then
// "cursor" as an unsigned integer and "limit" from 1 to 10000.
Status validate_history_params(const ExtendedParams& params, Names accepted);
}  // namespace account

// The withdrawal bridge commit and the caller-signed withdrawal (withdrawals.cpp).
Answer commit_bridge_quote(const ExtendedClient& client, const ExtendedOp& op, ExtendedParams params);
Answer create_withdrawal_signed(const ExtendedClient& client, const ExtendedOp& op, ExtendedParams params);
// The caller-signed transfer between subaccounts (transfers.cpp).
Answer submit_internal_transfer(const ExtendedClient& client, const ExtendedOp& op, ExtendedParams params);

}  // namespace vorn::exchanges::extended
