// Account queries of both markets and the wallet transfers between the spot
// and futures accounts (transfers.cpp, withdrawals.cpp).

#include "exchanges/kraken/account.hpp"

#include "exchanges/kraken/client.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::kraken {

namespace account {

void push_lowercase(Params& out, std::string_view name, std::optional<std::string_view> value) {
    if (value) out.emplace_back(std::string(name), text::ascii_lower(*value));
}

}  // namespace account

namespace {

using L = std::string_view;

Served forward(const KrakenClient& c, const Operation& op, Params params) {
    return c.request(op.method, op.spot, std::string(op.path), KrakenParams(params).only(op.forwarded), std::nullopt,
                     true);
}

// The forwarded pairs, then one more under `name` from it or its alias.
template <const std::string_view& Name, const std::string_view& Alias>
Served forward_with_alias(const KrakenClient& c, const Operation& op, Params params) {
    const KrakenParams view(params);
    Params out = view.only(op.forwarded);
    params::push_optional(out, Name, view.get_or(Name, Alias));
    return c.request(op.method, op.spot, std::string(op.path), std::move(out), std::nullopt, true);
}

constexpr std::string_view kType = "type";
constexpr std::string_view kTypeAlias = "type_";
constexpr std::string_view kFeeInfo = "fee-info";
constexpr std::string_view kFeeInfoAlias = "fee_info";

constexpr L kBalance[] = {"rebase_multiplier"};
constexpr L kTradeBalance[] = {"asset", "rebase_multiplier"};
constexpr L kOpenPositions[] = {"txid", "docalcs", "consolidation", "rebase_multiplier"};
constexpr L kLedgers[] = {"asset", "aclass", "start", "end", "ofs", "without_count", "rebase_multiplier"};
constexpr L kTradeVolume[] = {"pair", "fee_schedule", "rebase_multiplier"};
constexpr L kFills[] = {"lastFillTime"};

constexpr HttpMethod POST = HttpMethod::Post;
constexpr HttpMethod GET = HttpMethod::Get;

constexpr Operation kAccount[] = {
    {"get_spot_account_balance", forward, true, POST, "/0/private/Balance", kBalance},
    {"get_spot_trade_balance", forward, true, POST, "/0/private/TradeBalance", kTradeBalance},
    {"get_spot_open_positions", forward, true, POST, "/0/private/OpenPositions", kOpenPositions},
    {"get_spot_ledgers", forward_with_alias<kType, kTypeAlias>, true, POST, "/0/private/Ledgers", kLedgers},
    {"get_spot_trade_volume", forward_with_alias<kFeeInfo, kFeeInfoAlias>, true, POST, "/0/private/TradeVolume",
     kTradeVolume},
    {"get_futures_accounts", forward, false, GET, "/derivatives/api/v3/accounts", {}},
    {"get_futures_fills", forward, false, GET, "/derivatives/api/v3/fills", kFills},
    {"get_futures_open_positions", forward, false, GET, "/derivatives/api/v3/openpositions", {}},
    {"futures_wallet_transfer", transfers::futures_wallet_transfer, false, POST, "/derivatives/api/v3/transfer", {}},
    {"wallet_transfer_to_futures", transfers::wallet_transfer_to_futures, true, POST, "/0/private/WalletTransfer", {}},
    {"withdraw_futures_to_spot_wallet", withdrawals::withdraw_futures_to_spot_wallet, false, POST,
     "/derivatives/api/v3/withdrawal", {}},
};

}  // namespace

std::span<const Operation> account_operations() { return kAccount; }

}  // namespace vorn::exchanges::kraken
