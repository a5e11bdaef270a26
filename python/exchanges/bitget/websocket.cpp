// The Python classes over the Bitget sockets: BitgetPublicWebSocketClient
// and BitgetPrivateWebSocketClient. Each object holds one socket behind one
// async lock; every method that touches the socket returns an awaitable that
// waits for the lock, so operations on one object run one at a time in the
// order they asked for it (ws_class.hpp).

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "exchanges/bitget/websocket/private.hpp"
#include "exchanges/bitget/websocket/public.hpp"
#include "json/value.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"
#include "lib/ws_class.hpp"

namespace vorn_native::bitget_ws {

// The order-book depth: an int that fits an unsigned 32-bit number.
struct Depth {
    std::uint32_t value = 5;
};

}  // namespace vorn_native::bitget_ws

namespace vorn_native {

template <>
struct Param<bitget_ws::Depth> : Taken<bitget_ws::Depth> {
    static std::optional<bitget_ws::Depth> take(PyObject* o, const char* name, std::string_view) {
        if (!o) return bitget_ws::Depth{};
        auto v = arg_u64(o, name);
        if (!v) return std::nullopt;
        if (*v > std::numeric_limits<std::uint32_t>::max()) {
            PyErr_Format(PyExc_OverflowError, "argument '%s' does not fit an unsigned 32-bit integer", name);
            return std::nullopt;
        }
        return bitget_ws::Depth{static_cast<std::uint32_t>(*v)};
    }
};

}  // namespace vorn_native

namespace vorn_native::bitget_ws {
namespace {

using vorn::Result;
using vorn::Status;
using vorn::VornError;
using vorn::exchanges::bitget::websocket::private_ws::BitgetPrivateWebSocket;
using vorn::exchanges::bitget::websocket::public_ws::BitgetPublicWebSocket;
using Done = boost::asio::awaitable<Status>;
using Text = std::optional<std::string>;

VornError cancelled() { return VornError::runtime("operation cancelled"); }

using Public = ws_class::Class<BitgetPublicWebSocket, "BitgetPublicWebSocketClient", cancelled>;
using Private = ws_class::Class<BitgetPrivateWebSocket, "BitgetPrivateWebSocketClient", cancelled>;

// --- BitgetPublicWebSocketClient -----------------------------------------------

vorn::Result<BitgetPublicWebSocket> make_public(std::string inst_type, args::WsTimeout timeout,
                                                std::optional<std::string> base_url) {
    namespace pub = vorn::exchanges::bitget::websocket::public_ws;
    return BitgetPublicWebSocket::with_url(inst_type, base_url.value_or(std::string(pub::kPublicUrl)), timeout.value);
}

Done subscribe_orderbook(BitgetPublicWebSocket& s, std::string product_symbol, Depth depth) {
    return s.subscribe_orderbook(std::move(product_symbol), depth.value);
}

PyMethodDef public_methods[] = {
    VORN_WS_SET_PRODUCT_TABLE(Public, "Bitget WebSocket client is busy; try again later."),
    VORN_WS_CONNECT(Public),
    VORN_WS_CLOSE(Public),
    VORN_WS_CALL(Public, "ping", "", &BitgetPublicWebSocket::ping),
    VORN_WS_CALL(Public, "subscribe_channel", ", channel, product_symbol", &BitgetPublicWebSocket::subscribe_channel),
    VORN_WS_CALL(Public, "unsubscribe_channel", ", channel, product_symbol", &BitgetPublicWebSocket::unsubscribe),
    VORN_WS_CALL(Public, "subscribe_ticker", ", product_symbol", &BitgetPublicWebSocket::subscribe_ticker),
    VORN_WS_CALL(Public, "subscribe_trades", ", product_symbol", &BitgetPublicWebSocket::subscribe_trades),
    VORN_WS_CALL(Public, "subscribe_orderbook", ", product_symbol, depth=5", subscribe_orderbook),
    VORN_WS_CALL(Public, "subscribe_klines", ", product_symbol, interval", &BitgetPublicWebSocket::subscribe_klines),
    VORN_WS_RECV(Public),
    VORN_END_METHODS,
};

// --- BitgetPrivateWebSocketClient ----------------------------------------------

vorn::Result<BitgetPrivateWebSocket> make_private(std::string api_key, std::string api_secret, std::string passphrase,
                                                  args::WsTimeout timeout, std::optional<std::string> base_url) {
    return base_url ? BitgetPrivateWebSocket::with_url(std::move(api_key), std::move(api_secret),
                                                       std::move(passphrase), std::move(*base_url), timeout.value)
                    : BitgetPrivateWebSocket::create(std::move(api_key), std::move(api_secret), std::move(passphrase),
                                                     timeout.value);
}

Done trade_request(BitgetPrivateWebSocket& s, std::string id, std::string topic, args::JsonText orders, Text category,
                   std::optional<std::uint64_t> request_time) {
    return s.trade_request(std::move(id), std::move(topic), std::move(category), std::move(orders.value), request_time);
}

Done classic_trade_request(BitgetPrivateWebSocket& s, std::string id, std::string inst_type, std::string inst_id,
                           std::string channel, args::JsonText params) {
    return s.classic_trade_request(std::move(id), std::move(inst_type), std::move(inst_id), std::move(channel),
                                   std::move(params.value));
}

Done subscribe_reality_orderbook(BitgetPrivateWebSocket& s, std::string symbol) {
    return s.send_reality_orderbook("subscribe", std::move(symbol));
}

Done unsubscribe_reality_orderbook(BitgetPrivateWebSocket& s, std::string symbol) {
    return s.send_reality_orderbook("unsubscribe", std::move(symbol));
}

PyMethodDef private_methods[] = {
    VORN_WS_CONNECT(Private),
    VORN_WS_CALL(Private, "login", "", &BitgetPrivateWebSocket::login),
    VORN_WS_CALL(Private, "trade_request", ", id, topic, args, category=None, request_time=None", trade_request),
    VORN_WS_CALL(Private, "classic_trade_request", ", id, inst_type, inst_id, channel, params", classic_trade_request),
    VORN_WS_CLOSE(Private),
    VORN_WS_CALL(Private, "ping", "", &BitgetPrivateWebSocket::ping),
    VORN_WS_CALL(Private, "subscribe_channel", ", inst_type, channel, inst_id=None, coin=None",
                 &BitgetPrivateWebSocket::subscribe_filtered),
    VORN_WS_CALL(Private, "unsubscribe_channel", ", inst_type, channel, inst_id=None, coin=None",
                 &BitgetPrivateWebSocket::unsubscribe_channel),
    VORN_WS_CALL(Private, "subscribe_orders", ", inst_type=None, inst_id=None", &BitgetPrivateWebSocket::subscribe_orders),
    VORN_WS_CALL(Private, "subscribe_fills", ", inst_type=None, inst_id=None", &BitgetPrivateWebSocket::subscribe_fills),
    VORN_WS_CALL(Private, "subscribe_positions", ", inst_type=None, inst_id=None",
                 &BitgetPrivateWebSocket::subscribe_positions),
    VORN_WS_CALL(Private, "subscribe_account", ", inst_type=None, coin=None", &BitgetPrivateWebSocket::subscribe_account),
    VORN_WS_CALL(Private, "subscribe_equity", ", inst_type=None", &BitgetPrivateWebSocket::subscribe_equity),
    VORN_WS_CALL(Private, "subscribe_reality_orderbook", ", symbol", subscribe_reality_orderbook),
    VORN_WS_CALL(Private, "unsubscribe_reality_orderbook", ", symbol", unsubscribe_reality_orderbook),
    VORN_WS_IDLE(Private, "is_logged_in", "", &BitgetPrivateWebSocket::logged_in, "Bitget WebSocket client is busy."),
    VORN_WS_RECV(Private),
    VORN_END_METHODS,
};

}  // namespace

bool register_module(PyObject* module) {
    return ws_class::add_class<Public, "(inst_type, timeout=10.0, base_url=None)",
                               make_public>(module, public_methods) &&
           ws_class::add_class<Private, "(api_key, api_secret, passphrase, timeout=10.0, base_url=None)",
                               make_private>(module, private_methods);
}

}  // namespace vorn_native::bitget_ws
