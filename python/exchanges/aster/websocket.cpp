// The Python classes over the Aster sockets: AsterPublicWebSocketClient and
// AsterPrivateWebSocketClient. Each object holds one socket behind one async
// lock; every method that touches the socket returns an awaitable that waits
// for the lock, so operations on one object run one at a time in the order
// they asked for it (ws_class.hpp).

#include <optional>
#include <string>

#include "exchanges/aster/aster_market.hpp"
#include "exchanges/aster/websocket/private.hpp"
#include "exchanges/aster/websocket/public.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"
#include "lib/ws_class.hpp"

namespace vorn_native::aster_ws {
namespace {

using vorn::VornError;
using vorn::exchanges::aster::AsterMarket;
using vorn::exchanges::aster::kFuturesBaseUrl;
using vorn::exchanges::aster::kFuturesStreamUrl;
using vorn::exchanges::aster::kSpotBaseUrl;
using vorn::exchanges::aster::kSpotStreamUrl;
using vorn::exchanges::aster::websocket::AsterPrivateWebSocket;
using vorn::exchanges::aster::websocket::AsterPublicWebSocket;

constexpr Text kBusy = "Aster WebSocket client is busy; try again later.";

VornError cancelled() { return VornError::runtime("operation cancelled"); }

using Public = ws_class::Class<AsterPublicWebSocket, "AsterPublicWebSocketClient", cancelled>;
using Private = ws_class::Class<AsterPrivateWebSocket, "AsterPrivateWebSocketClient", cancelled>;
using S = AsterPublicWebSocket;
using P = AsterPrivateWebSocket;

vorn::Result<AsterPublicWebSocket> make_public(AsterMarketText market, args::WsTimeout timeout,
                                               std::optional<std::string> base_url) {
    auto chosen = aster_market_of(market.value);
    if (!chosen) return vorn::fail(std::move(chosen.error()));
    return base_url ? AsterPublicWebSocket::with_url(*chosen, std::move(*base_url), timeout.value)
                    : AsterPublicWebSocket::create(*chosen, timeout.value);
}

PyMethodDef public_methods[] = {
    VORN_WS_CONNECT(Public),
    VORN_WS_CLOSE(Public),
    VORN_WS_RECV(Public),
    VORN_WS_CALL(Public, "subscribe", ", streams", &S::subscribe),
    VORN_WS_CALL(Public, "unsubscribe", ", streams", &S::unsubscribe),
    VORN_WS_CALL(Public, "list_subscriptions", "", &S::list_subscriptions),
    VORN_WS_CALL(Public, "subscribe_trades", ", product_symbol", &S::subscribe_trades),
    VORN_WS_CALL(Public, "subscribe_agg_trades", ", product_symbol", &S::subscribe_agg_trades),
    VORN_WS_CALL(Public, "subscribe_orderbook", ", product_symbol", &S::subscribe_orderbook),
    VORN_WS_CALL(Public, "subscribe_book_ticker", ", product_symbol", &S::subscribe_book_ticker),
    VORN_WS_CALL(Public, "subscribe_ticker", ", product_symbol", &S::subscribe_ticker),
    VORN_WS_CALL(Public, "subscribe_klines", ", product_symbol, interval", &S::subscribe_klines),
    VORN_WS_CALL(Public, "subscribe_mark_price", ", product_symbol, fast=False", &S::subscribe_mark_price),
    VORN_WS_SET_PRODUCT_TABLE(Public, kBusy),
    VORN_END_METHODS,
};

// The timeout is read after every URL, the market's name last.
vorn::Result<AsterPrivateWebSocket> make_private(std::string signer_address, std::string private_key,
                                                 std::optional<std::string> user_address, AsterMarketText market,
                                                 args::Late<args::WsTimeout> timeout,
                                                 std::optional<std::string> spot_http_base_url,
                                                 std::optional<std::string> futures_http_base_url,
                                                 std::optional<std::string> ws_base_url) {
    auto chosen = aster_market_of(market.value);
    if (!chosen) return vorn::fail(std::move(chosen.error()));
    if (!spot_http_base_url && !futures_http_base_url && !ws_base_url)
        return AsterPrivateWebSocket::create(std::move(user_address), std::move(signer_address),
                                             std::move(private_key), *chosen, timeout.value);
    return AsterPrivateWebSocket::with_urls(
        std::move(user_address), std::move(signer_address), std::move(private_key), *chosen, timeout.value,
        spot_http_base_url.value_or(std::string(kSpotBaseUrl)),
        futures_http_base_url.value_or(std::string(kFuturesBaseUrl)),
        ws_base_url.value_or(std::string(*chosen == AsterMarket::Spot ? kSpotStreamUrl : kFuturesStreamUrl)));
}

PyMethodDef private_methods[] = {
    VORN_WS_CALL(Private, "connect", "", &P::connect),
    VORN_WS_CALL(Private, "connect_with_listen_key", ", listen_key", &P::connect_with_listen_key),
    VORN_WS_CALL(Private, "keep_alive", "", &P::keep_alive),
    VORN_WS_CALL(Private, "close_listen_key", "", &P::close_listen_key),
    VORN_WS_CLOSE(Private),
    VORN_WS_RECV(Private),
    VORN_WS_IDLE(Private, "listen_key", "", &P::listen_key, kBusy),
    VORN_END_METHODS,
};

}  // namespace

bool register_module(PyObject* module) {
    return ws_class::add_class<Public, "(market=\"futures\", timeout=10.0, base_url=None)",
                               make_public>(module, public_methods) &&
           ws_class::add_class<Private,
                               "(signer_address, private_key, user_address=None, market=\"futures\", timeout=10.0, "
                               "spot_http_base_url=None, futures_http_base_url=None, ws_base_url=None)",
                               make_private>(module, private_methods);
}

}  // namespace vorn_native::aster_ws
