// Transfers between the spot and futures wallets.

#include "exchanges/kraken/account.hpp"

namespace vorn::exchanges::kraken::transfers {

Served futures_wallet_transfer(const KrakenClient& c, const Operation& op, Params params) {
    const KrakenParams view(params);
    for (std::string_view name : {"amount", "fromAccount", "toAccount", "unit"}) VORN_CO_TRY_VOID(view.required(name));
    Params out = view.only({"amount", "fromAccount", "toAccount"});
    account::push_lowercase(out, "unit", view.get("unit"));
    co_return co_await c.private_post(op.spot, std::string(op.path), std::move(out));
}

Served wallet_transfer_to_futures(const KrakenClient& c, const Operation& op, Params params) {
    const KrakenParams view(params);
    for (std::string_view name : {"asset", "amount", "to"}) VORN_CO_TRY_VOID(view.required(name));
    const auto from = view.get_or("from", "from_");
    if (!from) co_return fail_message("missing required parameter: from");
    Params out = view.only({"asset", "to", "amount"});
    out.emplace_back("from", std::string(*from));
    co_return co_await c.private_post(op.spot, std::string(op.path), std::move(out));
}

}  // namespace vorn::exchanges::kraken::transfers
