#pragma once
// The withdrawal steps of the account family (withdrawals.cpp).

#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "exchanges/ondo/client.hpp"

namespace vorn::exchanges::ondo::withdrawals {

// "create_withdrawal" or, by name, the sandbox form "sandbox_withdrawal".
boost::asio::awaitable<Result<ValidatedResponse>> dispatch_create_withdrawal(const OndoClient& client,
                                                                             std::string_view name, Params params);
boost::asio::awaitable<Result<ValidatedResponse>> get_withdrawal_request(const OndoClient& client, Params params);
boost::asio::awaitable<Result<ValidatedResponse>> get_withdrawal_status_request(const OndoClient& client,
                                                                                Params params);

}  // namespace vorn::exchanges::ondo::withdrawals
