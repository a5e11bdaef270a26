// Trading controls: the futures leverage preference, the spot extended
// balance, and the three batch operations (batch.cpp). Messages of this
// family take the form "Kraken: {}".

#include <cmath>

#include "kit/numbers.hpp"
#include "exchanges/kraken/batch.hpp"
#include "exchanges/kraken/client.hpp"

namespace vorn::exchanges::kraken {

namespace {

using L = std::string_view;
using params::invalid;

Served leverage_preferences(const KrakenClient& c, const Operation& op, Params params) {
    VORN_CO_TRY_VOID(KrakenParams(params).ensure_allowed(std::span<const std::string_view>()));
    co_return co_await c.private_get(false, std::string(op.path), {});
}

Served set_leverage_preference(const KrakenClient& c, const Operation& op, Params params) {
    const KrakenParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed(op.forwarded));
    VORN_CO_TRY(mode, view.required("margin_mode"));
    const bool leverage = view.has("maxLeverage");
    if (!((mode == "isolated" && leverage) || (mode == "cross" && !leverage))) {
        co_return fail(invalid("margin_mode must be cross without maxLeverage, or isolated with maxLeverage"));
    }
    VORN_CO_TRY(product, view.required("product_symbol"));
    VORN_CO_TRY(symbol, c.exchange_symbol(product, kFuturesPrefix));
    Params out = view.only({"maxLeverage"});
    if (leverage) {
        auto n = exchange::parse_f64(*view.get("maxLeverage"));
        if (!n || !std::isfinite(*n) || *n <= 0) co_return fail(invalid("maxLeverage must be positive for isolated margin"));
    }
    out.emplace_back("symbol", std::move(symbol));
    co_return co_await c.request(HttpMethod::Put, false, std::string(op.path), std::move(out), std::nullopt, true);
}

Served extended_balance(const KrakenClient& c, const Operation& op, Params params) {
    const KrakenParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed(op.forwarded));
    if (auto m = view.get("rebase_multiplier"); m && *m != "base" && *m != "rebased") {
        co_return fail(invalid("rebase_multiplier must be base or rebased"));
    }
    co_return co_await c.private_post(true, std::string(op.path), view.only(op.forwarded));
}

constexpr L kLeverage[] = {"product_symbol", "margin_mode", "maxLeverage"};
constexpr L kRebase[] = {"rebase_multiplier"};

constexpr Operation kControls[] = {
    {"get_futures_leverage_preferences", leverage_preferences, false, HttpMethod::Get,
     "/derivatives/api/v3/leveragepreferences", {}},
    {"set_futures_leverage_preference", set_leverage_preference, false, HttpMethod::Put,
     "/derivatives/api/v3/leveragepreferences", kLeverage},
    {"get_spot_extended_balance", extended_balance, true, HttpMethod::Post, "/0/private/BalanceEx", kRebase},
    {"manage_futures_batch_orders", batch::manage_futures_batch_orders, false, HttpMethod::Post,
     "/derivatives/api/v3/batchorder", {}},
    {"place_spot_batch_orders", batch::place_spot_batch_orders, true, HttpMethod::Post, "/0/private/AddOrderBatch", {}},
    {"cancel_spot_batch_orders", batch::cancel_spot_batch_orders, true, HttpMethod::Post, "/0/private/CancelOrderBatch",
     {}},
};

}  // namespace

std::span<const Operation> trading_controls_operations() { return kControls; }

}  // namespace vorn::exchanges::kraken
