// Withdrawals from the futures wallet to the spot wallet.

#include "exchanges/kraken/account.hpp"

namespace vorn::exchanges::kraken::withdrawals {

Served withdraw_futures_to_spot_wallet(const KrakenClient& c, const Operation& op, Params params) {
    const KrakenParams view(params);
    VORN_CO_TRY_VOID(view.required("amount"));
    VORN_CO_TRY(currency, view.required("currency"));
    Params out = view.only({"amount", "sourceWallet"});
    account::push_lowercase(out, "currency", currency);
    co_return co_await c.private_post(op.spot, std::string(op.path), std::move(out));
}

}  // namespace vorn::exchanges::kraken::withdrawals
