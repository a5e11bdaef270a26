// The Python classes over the OKX sockets: OkxPublicWebSocketClient and
// OkxPrivateWebSocketClient. Each object holds one socket behind one async
// lock; every method that touches the socket returns an awaitable that waits
// for the lock, so operations on one object run one at a time in the order
// they asked for it (ws_class.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "exchanges/okx/websocket/private.hpp"
#include "exchanges/okx/websocket/public.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"
#include "lib/ws_class.hpp"

namespace vorn_native::okx_ws {
namespace {

using vorn::Result;
using vorn::Status;
using vorn::VornError;
using vorn::exchanges::okx::websocket::optional_view;
using vorn::exchanges::okx::websocket::single;
using vorn::exchanges::okx::websocket::private_ws::OkxPrivateWebSocket;
using vorn::exchanges::okx::websocket::private_ws::OkxPrivateWebSocketArg;
using vorn::exchanges::okx::websocket::public_ws::OkxPublicWebSocket;
using OptText = std::optional<std::string>;
using Awaitable = boost::asio::awaitable<Status>;

VornError cancelled() { return VornError::runtime("operation cancelled"); }

using Public = ws_class::Class<OkxPublicWebSocket, "OkxPublicWebSocketClient", cancelled>;
using Private = ws_class::Class<OkxPrivateWebSocket, "OkxPrivateWebSocketClient", cancelled>;

// subscription_args(op, args_json): a raw argument list, checked by the socket.
template <class Socket>
Awaitable subscription_args(Socket& s, std::string op, args::JsonArrayText<"invalid subscription JSON: "> values) {
    return s.subscription_args(std::move(op), std::move(values.values));
}

// --- OkxPublicWebSocketClient -------------------------------------------------

vorn::Result<OkxPublicWebSocket> make_public(args::Now<args::WsTimeout> timeout, std::optional<std::string> base_url) {
    return base_url ? OkxPublicWebSocket::with_url(std::move(*base_url), timeout.value)
                    : OkxPublicWebSocket::create(timeout.value);
}

#define VORN_CHANNEL_SIG ", channel, product_symbol=None, inst_type=None, inst_family=None, sprd_id=None"

PyMethodDef public_methods[] = {
    VORN_WS_CONNECT(Public),
    VORN_WS_CLOSE(Public),
    VORN_WS_RECV(Public),
    VORN_WS_CALL(Public, "subscribe_trades", ", product_symbol", &OkxPublicWebSocket::subscribe_trades),
    VORN_WS_CALL(Public, "subscribe_ticker", ", product_symbol", &OkxPublicWebSocket::subscribe_ticker),
    VORN_WS_CALL(Public, "subscribe_orderbook", ", product_symbol", &OkxPublicWebSocket::subscribe_orderbook),
    VORN_WS_CALL(Public, "subscribe_orderbook5", ", product_symbol", &OkxPublicWebSocket::subscribe_orderbook5),
    VORN_WS_CALL(Public, "subscribe_klines", ", product_symbol, interval", &OkxPublicWebSocket::subscribe_klines),
    VORN_WS_CALL(Public, "subscribe_channel", VORN_CHANNEL_SIG, &OkxPublicWebSocket::subscribe_channel),
    VORN_WS_CALL(Public, "unsubscribe_channel", VORN_CHANNEL_SIG, &OkxPublicWebSocket::unsubscribe_channel),
    VORN_WS_CALL(Public, "subscription_args", ", op, args_json", subscription_args<OkxPublicWebSocket>),
    VORN_WS_SET_PRODUCT_TABLE(Public, "OKX WebSocket client is busy; try again later."),
    VORN_END_METHODS,
};

// --- OkxPrivateWebSocketClient ------------------------------------------------

// The timeout is read after the URL.
vorn::Result<OkxPrivateWebSocket> make_private(std::string api_key, std::string api_secret, std::string passphrase,
                                               args::Late<args::WsTimeout> timeout,
                                               std::optional<std::string> base_url) {
    return base_url ? OkxPrivateWebSocket::with_url(std::move(api_key), std::move(api_secret), std::move(passphrase),
                                                    std::move(*base_url), timeout.value)
                    : OkxPrivateWebSocket::create(std::move(api_key), std::move(api_secret), std::move(passphrase),
                                                  timeout.value);
}

Awaitable send_operation(OkxPrivateWebSocket& s, std::string id, std::string op,
                         args::JsonArrayText<"invalid operation JSON: "> values, std::optional<std::uint64_t> expiry,
                         bool all_symbols) {
    return s.send_operation(std::move(id), std::move(op), std::move(values.values), expiry, all_symbols);
}

// The argument of subscribe_channel and unsubscribe_channel, built before the
// lock is awaited: a refused text fails without waiting behind a pending
// receive.
Result<OkxPrivateWebSocketArg> channel_arg(std::string channel, OptText inst_type, OptText inst_id, OptText ccy,
                                           OptText inst_family, OptText sprd_id) {
    VORN_TRY(arg, OkxPrivateWebSocketArg::with_filters(channel, optional_view(inst_type), optional_view(inst_family),
                                                       optional_view(inst_id), optional_view(ccy)));
    if (sprd_id) return OkxPrivateWebSocketArg::and_sprd_id(std::move(arg), *sprd_id);
    return arg;
}

Awaitable subscribe_channel(OkxPrivateWebSocket& s, OkxPrivateWebSocketArg arg) {
    return s.subscribe(single(std::move(arg)));
}

Awaitable unsubscribe_channel(OkxPrivateWebSocket& s, OkxPrivateWebSocketArg arg) {
    return s.unsubscribe(single(std::move(arg)));
}

#define VORN_PRIVATE_CHANNEL_SIG ", channel, inst_type=None, inst_id=None, ccy=None, inst_family=None, sprd_id=None"

PyMethodDef private_methods[] = {
    VORN_WS_CONNECT(Private),
    VORN_WS_CALL(Private, "login", "", &OkxPrivateWebSocket::login),
    VORN_WS_CLOSE(Private),
    VORN_WS_CALL(Private, "subscription_args", ", op, args_json", subscription_args<OkxPrivateWebSocket>),
    VORN_WS_CALL(Private, "send_operation", ", id, op, args_json, exp_time=None, all_symbols=False", send_operation),
    VORN_WS_CHECKED(Private, "subscribe_channel", VORN_PRIVATE_CHANNEL_SIG, channel_arg, subscribe_channel),
    VORN_WS_CHECKED(Private, "unsubscribe_channel", VORN_PRIVATE_CHANNEL_SIG, channel_arg, unsubscribe_channel),
    VORN_WS_CALL(Private, "subscribe_orders", ", inst_type=None, inst_id=None, inst_family=None",
                 &OkxPrivateWebSocket::subscribe_orders),
    VORN_WS_CALL(Private, "subscribe_account", ", ccy=None", &OkxPrivateWebSocket::subscribe_account),
    VORN_WS_CALL(Private, "subscribe_positions", ", inst_type=None", &OkxPrivateWebSocket::subscribe_positions),
    VORN_WS_IDLE(Private, "is_logged_in", "", &OkxPrivateWebSocket::is_logged_in, "OKX WebSocket client is busy."),
    VORN_WS_RECV(Private),
    VORN_END_METHODS,
};

}  // namespace

bool register_module(PyObject* module) {
    return ws_class::add_class<Public, "(timeout=10.0, base_url=None)", make_public>(module, public_methods) &&
           ws_class::add_class<Private, "(api_key, api_secret, passphrase, timeout=10.0, base_url=None)",
                               make_private>(module, private_methods);
}

}  // namespace vorn_native::okx_ws
