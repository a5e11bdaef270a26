#pragma once
// The account family's helpers and its transfer and withdrawal operations
// (account.cpp, transfers.cpp, withdrawals.cpp).

#include <optional>
#include <string_view>

#include "exchanges/kraken/client.hpp"

namespace vorn::exchanges::kraken {

namespace account {
// Appends (name, value in lower case) when a value is given. Kraken's units
// and currency codes are ASCII; other characters are kept as they are.
void push_lowercase(Params& out, std::string_view name, std::optional<std::string_view> value);
}  // namespace account

namespace transfers {
// POST /derivatives/api/v3/transfer: amount, fromAccount, toAccount, unit (lower-cased).
Served futures_wallet_transfer(const KrakenClient& c, const Operation& op, Params params);
// POST /0/private/WalletTransfer: asset, to, amount, then from (or from_).
Served wallet_transfer_to_futures(const KrakenClient& c, const Operation& op, Params params);
}  // namespace transfers

namespace withdrawals {
// POST /derivatives/api/v3/withdrawal: amount, sourceWallet, currency (lower-cased).
Served withdraw_futures_to_spot_wallet(const KrakenClient& c, const Operation& op, Params params);
}  // namespace withdrawals

}  // namespace vorn::exchanges::kraken
