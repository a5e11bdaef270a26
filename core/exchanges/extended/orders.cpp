// Signed orders: what build_signed_order needs, gathered from the client's
// key set and, when the caller did not supply them, from the exchange (the
// market record and the account's fee rate); then placement.

#include "error/text.hpp"
#include "exchanges/extended/client.hpp"
#include "exchanges/extended/trade.hpp"

namespace vorn::exchanges::extended {

// Returns the address of the client's own stored key set, not a copy, so the pointer is only good
// while the client lives. In signed_order_from_params this check runs first, so a client without
// keys fails before any request is sent.
Result<const ExtendedSigningCredentials*> ExtendedClient::signing_credentials() const {
    if (!stark_) {
        return fail_message(
            "Extended automatic order signing requires stark_private_key, stark_public_key, and vault_number.");
    }
    return &*stark_;
}

// product_symbol wins over market when both are given. The chosen text goes through
// exchange_symbol, so every later step, the lookups included, uses the exchange's own form of the
// market.
Result<std::string> ExtendedClient::signed_order_market(const ExtendedParams& params) const {
    auto market = params.get_any({"product_symbol", "market"});
    if (!market) return fail_message("missing required parameter: market or product_symbol");
    return exchange_symbol(*market);
}

boost::asio::awaitable<Result<ExtendedParams>> ExtendedClient::with_order_fee(ExtendedParams params,
                                                                             std::string market) const {
    // A fee the caller already gave, under any of these three names, is kept as it is, and no fee
    // request is made.
    if (params.get_any({"fee", "taker_fee", "takerFee"})) co_return params;
    Params query;
    query.emplace_back("market", market);
    // The builder id, when given, is sent as builderId so that the rate returned is the one for
    // that builder.
    if (auto builder = params.get_any({"builder_id", "builderId"})) query.emplace_back("builderId", std::string(*builder));
    // Exactly these texts ask for the maker rate; any other (True included)
    // keeps the taker rate, the higher bound for the fee the order signs.
    const auto post_only = params.get_any({"post_only", "postOnly"});
    const bool maker = post_only && (*post_only == "1" || *post_only == "yes" || *post_only == "YES" ||
                                     *post_only == "true" || *post_only == "TRUE");
    VORN_CO_TRY(fees, co_await private_get("/api/v1/user/fees", std::move(query)));
    VORN_CO_TRY(rate, trade::fee_from_response(fees.data, market, maker));
    // Appends a new "fee" pair. The check above proves no fee pair existed, so this pair is the
    // only one and get("fee") finds it.
    co_return params.with("fee", rate);
}

boost::asio::awaitable<Result<signing::ExtendedSignedOrder>> ExtendedClient::signed_order_from_params(
    ExtendedParams params) const {
    VORN_CO_TRY(credentials_ref, signing_credentials());
    // Copied by value before the first co_await, so the order is built from the key set as it was
    // when the call started.
    const ExtendedSigningCredentials credentials = *credentials_ref;
    VORN_CO_TRY(market, signed_order_market(params));
    // A market record carried in the params is used as it is. The public markets endpoint is
    // queried only when none is given.
    VORN_CO_TRY(given, signing::extract_market_from_param(params, market));
    signing::ExtendedMarket record;
    if (given) {
        record = std::move(*given);
    } else {
        Params query;
        query.emplace_back("market", market);
        VORN_CO_TRY(markets, co_await public_get("/api/v1/info/markets", std::move(query)));
        VORN_CO_TRY(found, signing::extract_market_from_response(markets.data, market));
        record = std::move(found);
    }
    // Runs after the market step, so an unknown market or a bad market parameter returns before
    // the private fee request.
    VORN_CO_TRY(with_fee, co_await with_order_fee(std::move(params), market));
    co_return signing::build_signed_order(with_fee, std::move(record), credentials, domain_);
}

boost::asio::awaitable<Result<ValidatedResponse>> ExtendedClient::place_signed_order(ExtendedParams params,
                                                                                    bool rfq) const {
    VORN_CO_TRY(order, co_await signed_order_from_params(std::move(params)));
    // rfq only adds a demand. With rfq false, an order on an RFQ market is still sent, to the RFQ
    // path below, because the path follows order.is_rfq.
    if (rfq && !order.is_rfq) co_return fail_message("Extended place_rfq_order requires an RFQ market");
    const char* path = order.is_rfq ? "/api/v1/user/order/rfq" : "/api/v1/user/order";
    co_return co_await private_post_value(path, {}, std::move(order.body));
}

}  // namespace vorn::exchanges::extended
