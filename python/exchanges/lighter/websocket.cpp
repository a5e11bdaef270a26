// The Python classes over the Lighter streams: LighterPublicWebSocketClient
// and LighterPrivateWebSocketClient. Each object holds one session behind one
// async lock; every method that touches the socket returns an awaitable that
// waits for the lock, so operations on one object run one at a time in the
// order they asked for it (ws_class.hpp). The private class's two
// synchronous methods never wait: they raise the busy error instead.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "exchanges/lighter/auth_token.hpp"
#include "exchanges/lighter/websocket/private.hpp"
#include "exchanges/lighter/websocket/public.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"
#include "lib/ws_class.hpp"

namespace vorn_native {

std::optional<vorn::exchanges::lighter::LighterNetwork> lighter_network(std::string_view text);

namespace lighter_ws {
namespace {

using vorn::Result;
using vorn::Status;
using vorn::VornError;
using vorn::exchanges::lighter::ClientCredentials;
using vorn::exchanges::lighter::LighterClient;
using vorn::exchanges::lighter::LighterNetwork;
using vorn::exchanges::lighter::websocket::LighterPrivateWebSocket;
using vorn::exchanges::lighter::websocket::LighterPublicWebSocket;
using Awaitable = boost::asio::awaitable<Status>;

constexpr const char* kBusy = "Lighter WebSocket client is busy; try again later.";

VornError cancelled() { return VornError::runtime("operation cancelled"); }

using Public = ws_class::Class<LighterPublicWebSocket, "LighterPublicWebSocketClient", cancelled>;
using Private = ws_class::Class<LighterPrivateWebSocket, "LighterPrivateWebSocketClient", cancelled>;

// --- LighterPublicWebSocketClient ---------------------------------------------

vorn::Result<LighterPublicWebSocket> make_public(bool testnet, args::WsTimeout timeout,
                                                 std::optional<std::string> base_url,
                                                 std::optional<std::string> network) {
    if (base_url) return LighterPublicWebSocket::with_url(std::move(*base_url), timeout.value);
    if (!network) return LighterPublicWebSocket::create(testnet, timeout.value);
    if (testnet) return vorn::fail_message("Lighter network and testnet cannot be specified together.");
    auto chosen = as_value_error(vorn::exchanges::lighter::network_from_str(*network));
    if (!chosen) return vorn::fail(std::move(chosen.error()));
    return LighterPublicWebSocket::with_network(*chosen, timeout.value);
}

template <class Socket>
Awaitable ping(Socket& s) {
    return s.ping();
}

PyMethodDef public_methods[] = {
    VORN_WS_CONNECT(Public),
    VORN_WS_CLOSE(Public),
    VORN_WS_CALL(Public, "ping", "", ping<LighterPublicWebSocket>),
    VORN_WS_CALL(Public, "subscribe", ", channel", &LighterPublicWebSocket::subscribe),
    VORN_WS_CALL(Public, "unsubscribe", ", channel", &LighterPublicWebSocket::unsubscribe),
    VORN_WS_CALL(Public, "subscribe_orderbook", ", market_id", &LighterPublicWebSocket::subscribe_orderbook),
    VORN_WS_CALL(Public, "subscribe_ticker", ", market_id", &LighterPublicWebSocket::subscribe_ticker),
    VORN_WS_CALL(Public, "subscribe_market_stats", ", market_id", &LighterPublicWebSocket::subscribe_market_stats),
    VORN_WS_CALL(Public, "subscribe_all_market_stats", "", &LighterPublicWebSocket::subscribe_all_market_stats),
    VORN_WS_CALL(Public, "subscribe_trades", ", market_id", &LighterPublicWebSocket::subscribe_trades),
    VORN_WS_CALL(Public, "subscribe_klines", ", market_id, resolution", &LighterPublicWebSocket::subscribe_klines),
    VORN_WS_CALL(Public, "subscribe_mark_price_klines", ", market_id, resolution",
                 &LighterPublicWebSocket::subscribe_mark_price_klines),
    VORN_WS_CALL(Public, "subscribe_spot_market_stats", ", market_id",
                 &LighterPublicWebSocket::subscribe_spot_market_stats),
    VORN_WS_CALL(Public, "subscribe_all_spot_market_stats", "",
                 &LighterPublicWebSocket::subscribe_all_spot_market_stats),
    VORN_WS_CALL(Public, "subscribe_height", "", &LighterPublicWebSocket::subscribe_height),
    VORN_WS_RECV(Public),
    VORN_END_METHODS,
};

// --- LighterPrivateWebSocketClient --------------------------------------------

PyTypeObject* private_type();

vorn::Result<LighterPrivateWebSocket> make_private(std::uint64_t account_index, std::uint64_t api_key_index,
                                                   std::string api_private_key, bool testnet, args::WsTimeout timeout,
                                                   std::optional<std::string> ws_base_url,
                                                   std::optional<std::string> http_base_url,
                                                   std::optional<std::string> network) {
    std::optional<LighterNetwork> chosen;
    if (network) {
        auto named = as_value_error(vorn::exchanges::lighter::network_from_str(*network));
        if (!named) return vorn::fail(std::move(named.error()));
        chosen = *named;
        if (testnet) return vorn::fail_message("Lighter network and testnet cannot be specified together.");
    }
    if (!ws_base_url && !http_base_url) {
        return chosen ? LighterPrivateWebSocket::with_network(account_index, api_key_index, std::move(api_private_key),
                                                              *chosen, timeout.value)
                      : LighterPrivateWebSocket::create(account_index, api_key_index, std::move(api_private_key),
                                                        testnet, timeout.value);
    }
    const auto& profile = vorn::exchanges::lighter::profile(
        chosen.value_or(testnet ? LighterNetwork::Testnet : LighterNetwork::Mainnet));
    std::string stream_url = ws_base_url.value_or(std::string(profile.ws_url));
    std::string rest_url = http_base_url.value_or(std::string(profile.rest_url));
    auto client = LighterClient::with_base_url_and_credentials(
        timeout.value, std::move(rest_url), ClientCredentials{account_index, api_key_index, std::move(api_private_key)});
    if (!client) return vorn::fail(std::move(client.error()));
    auto config = vorn::ws::connection::WebSocketConfig::create(std::move(stream_url), timeout.value);
    if (!config) return vorn::fail(std::move(config.error()));
    return LighterPrivateWebSocket(std::move(*client), std::move(*config), account_index);
}

PyObject* private_from_env(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    PyObject* a[2] = {nullptr, nullptr};
    if (!parse_args("from_env", args, nargs, kwnames, {"network", "timeout"}, 0, a)) return nullptr;
    auto name = arg_str_or(a[0], "network", "mainnet");
    if (!name) return nullptr;
    auto network = lighter_network(*name);
    if (!network) return nullptr;
    auto seconds = args::timeout_secs(a[1]);
    if (!seconds) return nullptr;
    auto duration = positive_duration_from_secs("WebSocket", *seconds);
    if (!duration) return nullptr;
    auto socket = LighterPrivateWebSocket::with_env_credentials(*network, *duration);
    if (!socket) return to_py_runtime_error(socket.error());
    return Private::create(private_type(), std::move(*socket));
}

PyObject* private_create_auth_token(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    auto* held = Private::held(self);
    if (!held) return nullptr;
    auto a = lighter_auth::token_args(args, nargs, kwnames);
    if (!a) return nullptr;
    return Private::hold::idle(*held, kBusy, [&](LighterPrivateWebSocket& s) -> PyObject* {
        auto token = lighter_auth::token(s, a->deadline, a->key_index);
        if (!token) return to_py_runtime_error(token.error());
        return py_str(*token);
    });
}

// subscribe(channel, auth=None): with the caller's token when given.
Awaitable subscribe(LighterPrivateWebSocket& s, std::string channel, std::optional<std::string> auth) {
    if (auth) return s.subscribe_with_auth(std::move(channel), std::move(*auth));
    return s.subscribe(std::move(channel));
}

PyMethodDef private_methods[] = {
    {"from_env", VORN_FASTCALL(&private_from_env), METH_FASTCALL | METH_KEYWORDS | METH_STATIC,
     VORN_DOC("from_env", "(network=\"mainnet\", timeout=10.0)")},
    VORN_WS_IDLE(Private, "account_index", "", &LighterPrivateWebSocket::account_index,
                 "Lighter WebSocket client is busy; try again later."),
    VORN_METHOD("create_auth_token", private_create_auth_token, ", deadline=None, api_key_index=None"),
    VORN_WS_CONNECT(Private),
    VORN_WS_CALL(Private, "send_tx", ", id, tx_type, tx_info", &LighterPrivateWebSocket::send_tx),
    VORN_WS_CALL(Private, "send_tx_batch", ", id, tx_types, tx_infos", &LighterPrivateWebSocket::send_tx_batch),
    VORN_WS_CLOSE(Private),
    VORN_WS_CALL(Private, "ping", "", ping<LighterPrivateWebSocket>),
    VORN_WS_CALL(Private, "subscribe", ", channel, auth=None", subscribe),
    VORN_WS_CALL(Private, "unsubscribe", ", channel", &LighterPrivateWebSocket::unsubscribe),
    VORN_WS_CALL(Private, "subscribe_authenticated", ", channel", &LighterPrivateWebSocket::subscribe_authenticated),
    VORN_WS_CALL(Private, "subscribe_account_all", "", &LighterPrivateWebSocket::subscribe_account_all),
    VORN_WS_CALL(Private, "subscribe_account_market", ", market_id", &LighterPrivateWebSocket::subscribe_account_market),
    VORN_WS_CALL(Private, "subscribe_user_stats", "", &LighterPrivateWebSocket::subscribe_user_stats),
    VORN_WS_CALL(Private, "subscribe_account_tx", "", &LighterPrivateWebSocket::subscribe_account_tx),
    VORN_WS_CALL(Private, "subscribe_account_all_orders", "", &LighterPrivateWebSocket::subscribe_account_all_orders),
    VORN_WS_CALL(Private, "subscribe_pool_data", "", &LighterPrivateWebSocket::subscribe_pool_data),
    VORN_WS_CALL(Private, "subscribe_pool_info", "", &LighterPrivateWebSocket::subscribe_pool_info),
    VORN_WS_CALL(Private, "subscribe_notifications", "", &LighterPrivateWebSocket::subscribe_notifications),
    VORN_WS_CALL(Private, "subscribe_account_orders", ", market_id", &LighterPrivateWebSocket::subscribe_account_orders),
    VORN_WS_CALL(Private, "subscribe_account_all_trades", "", &LighterPrivateWebSocket::subscribe_account_all_trades),
    VORN_WS_CALL(Private, "subscribe_account_all_positions", "",
                 &LighterPrivateWebSocket::subscribe_account_all_positions),
    VORN_WS_CALL(Private, "subscribe_account_all_assets", "", &LighterPrivateWebSocket::subscribe_account_all_assets),
    VORN_WS_CALL(Private, "subscribe_account_spot_avg_entry_prices", "",
                 &LighterPrivateWebSocket::subscribe_account_spot_avg_entry_prices),
    VORN_WS_CALL(Private, "subscribe_rfq", "", &LighterPrivateWebSocket::subscribe_rfq),
    VORN_WS_RECV(Private),
    VORN_END_METHODS,
};

PyTypeObject* private_type() {
    static PyTypeObject* type = ws_class::new_type<
        Private,
        "(account_index, api_key_index, api_private_key, testnet=False, timeout=10.0, ws_base_url=None, "
        "http_base_url=None, network=None)",
        make_private>(private_methods);
    return type;
}

}  // namespace

bool register_module(PyObject* module) {
    return ws_class::add_class<Public, "(testnet=False, timeout=10.0, base_url=None, network=None)", make_public>(
               module, public_methods) &&
           add_type(module, private_type());
}

}  // namespace lighter_ws
}  // namespace vorn_native
