// The Python classes over the MEXC sockets: MexcFuturesWebSocketClient,
// MexcPublicWebSocketClient and MexcPrivateWebSocketClient. Each object holds one socket behind one async lock; every method returns an
// awaitable that waits for the lock, so operations on one object run one at
// a time in the order they asked for it (ws_class.hpp).

#include <string>
#include <utility>

#include "exchanges/mexc/websocket/futures.hpp"
#include "exchanges/mexc/websocket/private.hpp"
#include "exchanges/mexc/websocket/public.hpp"
#include "json/value.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"
#include "lib/ws_class.hpp"

namespace vorn_native::mexc_ws {
namespace {

// Private filters, read as one JSON value when the method is called; the
// reader's message is the ValueError's whole text.
using Filters = args::JsonRawText<"">;

using vorn::VornError;
using vorn::exchanges::mexc::websocket::futures::MexcFuturesWebSocket;
using vorn::exchanges::mexc::websocket::public_ws::MexcPublicWebSocket;
using vorn::exchanges::mexc::websocket::private_ws::MexcPrivateWebSocket;

VornError cancelled() { return VornError::runtime("operation cancelled"); }

using Futures = ws_class::Class<MexcFuturesWebSocket, "MexcFuturesWebSocketClient", cancelled>;
using Public = ws_class::Class<MexcPublicWebSocket, "MexcPublicWebSocketClient", cancelled>;
using Private = ws_class::Class<MexcPrivateWebSocket, "MexcPrivateWebSocketClient", cancelled>;
using Awaited = boost::asio::awaitable<vorn::Status>;

// The credentials' types are checked after the timeout's value.
vorn::Result<MexcFuturesWebSocket> make_futures(args::WsTimeout timeout, std::optional<std::string> base_url,
                                                args::Late<std::optional<std::string>> api_key,
                                                args::Late<std::optional<std::string>> api_secret) {
    auto socket = base_url ? MexcFuturesWebSocket::with_url(std::move(*base_url), timeout.value)
                           : MexcFuturesWebSocket::create(timeout.value);
    if (!socket) return socket;
    if (api_key.has_value() != api_secret.has_value()) return vorn::fail_message("provide both api_key and api_secret");
    if (api_key) return std::move(*socket).with_credentials(std::move(*api_key), std::move(*api_secret));
    return socket;
}

boost::asio::awaitable<vorn::Status> set_private_filters(MexcFuturesWebSocket& s, Filters filters) {
    return s.set_private_filters(std::move(filters.value));
}

PyMethodDef futures_methods[] = {
    VORN_WS_CONNECT(Futures),
    VORN_WS_CLOSE(Futures),
    VORN_WS_CALL(Futures, "ping", "", &MexcFuturesWebSocket::ping),
    VORN_WS_CALL(Futures, "subscribe", ", channel, product_symbol=None, interval=None, step=None",
                 &MexcFuturesWebSocket::subscribe),
    VORN_WS_CALL(Futures, "unsubscribe", ", channel, product_symbol=None, interval=None, step=None",
                 &MexcFuturesWebSocket::unsubscribe),
    VORN_WS_CALL(Futures, "set_private_filters", ", filters", set_private_filters),
    VORN_WS_RECV(Futures),
    VORN_END_METHODS,
};

// --- MexcPublicWebSocketClient ---------------------------------------------------

vorn::Result<MexcPublicWebSocket> make_public(args::WsTimeout timeout, std::optional<std::string> base_url) {
    return base_url ? MexcPublicWebSocket::with_url(std::move(*base_url), timeout.value)
                    : MexcPublicWebSocket::create(timeout.value);
}

// An absent speed is "100ms".
std::string speed_or_default(std::optional<std::string> speed) { return speed.value_or("100ms"); }

Awaited subscribe_trades(MexcPublicWebSocket& s, std::string symbol, std::optional<std::string> speed) {
    return s.subscribe_trades(std::move(symbol), speed_or_default(std::move(speed)));
}
Awaited subscribe_orderbook(MexcPublicWebSocket& s, std::string symbol, std::optional<std::string> speed) {
    return s.subscribe_orderbook(std::move(symbol), speed_or_default(std::move(speed)));
}
Awaited subscribe_book_ticker(MexcPublicWebSocket& s, std::string symbol, std::optional<std::string> speed) {
    return s.subscribe_book_ticker(std::move(symbol), speed_or_default(std::move(speed)));
}

PyMethodDef public_methods[] = {
    VORN_WS_CONNECT(Public),
    VORN_WS_CLOSE(Public),
    VORN_WS_CALL(Public, "ping", "", &MexcPublicWebSocket::ping),
    VORN_WS_CALL(Public, "subscribe", ", channels", &MexcPublicWebSocket::subscribe),
    VORN_WS_CALL(Public, "unsubscribe", ", channels", &MexcPublicWebSocket::unsubscribe),
    VORN_WS_CALL(Public, "subscribe_trades", ", product_symbol, speed=None", subscribe_trades),
    VORN_WS_CALL(Public, "subscribe_orderbook", ", product_symbol, speed=None", subscribe_orderbook),
    VORN_WS_CALL(Public, "subscribe_partial_orderbook", ", product_symbol, levels=5",
                 &MexcPublicWebSocket::subscribe_partial_orderbook),
    VORN_WS_CALL(Public, "subscribe_book_ticker", ", product_symbol, speed=None", subscribe_book_ticker),
    VORN_WS_CALL(Public, "subscribe_klines", ", product_symbol, interval", &MexcPublicWebSocket::subscribe_klines),
    VORN_WS_RECV(Public),
    VORN_END_METHODS,
};

// --- MexcPrivateWebSocketClient --------------------------------------------------

vorn::Result<MexcPrivateWebSocket> make_private(std::string api_key, std::string api_secret,
                                                args::Now<args::WsTimeout> timeout,
                                                std::optional<std::string> spot_http_base_url,
                                                std::optional<std::string> ws_base_url) {
    namespace priv = vorn::exchanges::mexc::websocket::private_ws;
    namespace pub = vorn::exchanges::mexc::websocket::public_ws;
    if (!spot_http_base_url && !ws_base_url)
        return MexcPrivateWebSocket::create(std::move(api_key), std::move(api_secret), timeout.value);
    return MexcPrivateWebSocket::with_urls(std::move(api_key), std::move(api_secret),
                                           spot_http_base_url.value_or(std::string(priv::kDefaultSpotHttpUrl)),
                                           ws_base_url.value_or(std::string(pub::kDefaultPublicWsUrl)), timeout.value);
}

PyMethodDef private_methods[] = {
    VORN_WS_CONNECT(Private),
    VORN_WS_CALL(Private, "keep_alive", "", &MexcPrivateWebSocket::keep_alive),
    VORN_WS_CALL(Private, "close_listen_key", "", &MexcPrivateWebSocket::close_listen_key),
    VORN_WS_CLOSE(Private),
    VORN_WS_CALL(Private, "ping", "", &MexcPrivateWebSocket::ping),
    VORN_WS_CALL(Private, "subscribe", ", channels", &MexcPrivateWebSocket::subscribe),
    VORN_WS_CALL(Private, "unsubscribe", ", channels", &MexcPrivateWebSocket::unsubscribe),
    VORN_WS_CALL(Private, "subscribe_account", "", &MexcPrivateWebSocket::subscribe_account),
    VORN_WS_CALL(Private, "subscribe_deals", "", &MexcPrivateWebSocket::subscribe_deals),
    VORN_WS_CALL(Private, "subscribe_orders", "", &MexcPrivateWebSocket::subscribe_orders),
    VORN_WS_IDLE(Private, "listen_key", "", &MexcPrivateWebSocket::listen_key,
                 "MEXC WebSocket client is busy; try again later."),
    VORN_WS_RECV(Private),
    VORN_END_METHODS,
};

}  // namespace

bool register_module(PyObject* module) {
    return ws_class::add_class<Futures, "(timeout=10.0, base_url=None, api_key=None, api_secret=None)",
                               make_futures>(module, futures_methods) &&
           ws_class::add_class<Public, "(timeout=10.0, base_url=None)", make_public>(module, public_methods) &&
           ws_class::add_class<Private,
                               "(api_key, api_secret, timeout=10.0, spot_http_base_url=None, ws_base_url=None)",
                               make_private>(module, private_methods);
}

}  // namespace vorn_native::mexc_ws
