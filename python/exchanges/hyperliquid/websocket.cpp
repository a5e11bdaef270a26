// The Python classes over the Hyperliquid sockets:
// HyperliquidPublicWebSocketClient and HyperliquidPrivateWebSocketClient.
// Each object holds one socket behind one async lock; every method that
// touches the socket returns an awaitable that waits for the lock, so
// operations on one object run one at a time in the order they asked for it
// (ws_class.hpp). The private class also signs orders and cancels locally
// (static methods, static_call.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "exchanges/hyperliquid/websocket/private.hpp"
#include "exchanges/hyperliquid/websocket/public.hpp"
#include "json/value.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"
#include "lib/static_call.hpp"
#include "lib/ws_class.hpp"

namespace vorn_native {
namespace hyperliquid_ws {
namespace {

// The subscription object of subscribe and unsubscribe, given as JSON bytes.
struct SubscriptionJson {
    vorn::json::Value value;
};

}  // namespace
}  // namespace hyperliquid_ws

// Bytes-like (None refused with TypeError), read as one JSON value of any
// kind; ValueError with the reader's text.
template <>
struct Param<hyperliquid_ws::SubscriptionJson> {
    using raw = std::string;
    static std::optional<std::string> take(PyObject* o, const char* name, std::string_view) {
        auto bytes = arg_bytes(o, name);
        if (!bytes) return std::nullopt;
        if (!*bytes) {
            PyErr_Format(PyExc_TypeError, "argument '%s' must be bytes, not None", name);
            return std::nullopt;
        }
        return std::move(**bytes);
    }
    static std::optional<hyperliquid_ws::SubscriptionJson> finish(std::string&& bytes) {
        auto parsed = vorn::json::parse_raw(bytes);
        if (!parsed) {
            raise(PyExc_ValueError, parsed.error());
            return std::nullopt;
        }
        return hyperliquid_ws::SubscriptionJson{std::move(*parsed)};
    }
};

namespace hyperliquid_ws {
namespace {

using vorn::Result;
using vorn::VornError;
using vorn::exchanges::hyperliquid::websocket::HyperliquidPrivateWebSocket;
using vorn::exchanges::hyperliquid::websocket::HyperliquidPublicWebSocket;
using OptText = std::optional<std::string>;
using OptU64 = std::optional<std::uint64_t>;
using Awaitable = boost::asio::awaitable<vorn::Status>;

constexpr Text kBusy = "Hyperliquid WebSocket client is busy; try again later.";

VornError cancelled() { return VornError::runtime("operation cancelled"); }

using Public = ws_class::Class<HyperliquidPublicWebSocket, "HyperliquidPublicWebSocketClient", cancelled>;
using Private = ws_class::Class<HyperliquidPrivateWebSocket, "HyperliquidPrivateWebSocketClient", cancelled>;

// The rows both classes share: subscribe(subscription_json),
// unsubscribe(subscription_json) and post_info(id, payload).
template <class Socket>
Awaitable subscribe(Socket& s, SubscriptionJson subscription) {
    return s.subscribe(std::move(subscription.value));
}

template <class Socket>
Awaitable unsubscribe(Socket& s, SubscriptionJson subscription) {
    return s.unsubscribe(std::move(subscription.value));
}

template <class Socket>
Awaitable post_info(Socket& s, std::uint64_t id, args::JsonText payload) {
    return s.post_info(id, std::move(payload.value));
}

// --- HyperliquidPublicWebSocketClient -----------------------------------------

vorn::Result<HyperliquidPublicWebSocket> make_public(bool testnet, args::Now<args::WsTimeout> timeout,
                                                     std::optional<std::string> base_url) {
    return base_url ? HyperliquidPublicWebSocket::with_url(std::move(*base_url), timeout.value)
                    : HyperliquidPublicWebSocket::create(testnet, timeout.value);
}

PyMethodDef public_methods[] = {
    VORN_WS_CONNECT(Public),
    VORN_WS_CLOSE(Public),
    VORN_WS_RECV(Public),
    VORN_WS_CALL(Public, "post_info", ", id, payload", post_info<HyperliquidPublicWebSocket>),
    VORN_WS_CALL(Public, "subscribe", ", subscription_json", subscribe<HyperliquidPublicWebSocket>),
    VORN_WS_CALL(Public, "unsubscribe", ", subscription_json", unsubscribe<HyperliquidPublicWebSocket>),
    VORN_WS_CALL(Public, "subscribe_trades", ", product_symbol", &HyperliquidPublicWebSocket::subscribe_trades),
    VORN_WS_CALL(Public, "subscribe_bbo", ", product_symbol", &HyperliquidPublicWebSocket::subscribe_bbo),
    VORN_WS_CALL(Public, "subscribe_active_asset_ctx", ", product_symbol",
                 &HyperliquidPublicWebSocket::subscribe_active_asset_ctx),
    VORN_WS_CALL(Public, "subscribe_klines", ", product_symbol, interval", &HyperliquidPublicWebSocket::subscribe_klines),
    VORN_WS_CALL(Public, "subscribe_l2_book", ", product_symbol, n_sig_figs=None, mantissa=None",
                 &HyperliquidPublicWebSocket::subscribe_l2_book_with_optional_precision),
    VORN_WS_CALL(Public, "subscribe_orderbook", ", product_symbol", &HyperliquidPublicWebSocket::subscribe_orderbook),
    VORN_WS_CALL(Public, "subscribe_all_mids", ", dex=None", &HyperliquidPublicWebSocket::subscribe_all_mids),
    VORN_WS_SET_PRODUCT_TABLE(Public, kBusy),
    VORN_END_METHODS,
};

// --- HyperliquidPrivateWebSocketClient ----------------------------------------

// The timeout is read after the URL.
vorn::Result<HyperliquidPrivateWebSocket> make_private(std::string user, bool testnet,
                                                       args::Late<args::WsTimeout> timeout,
                                                       std::optional<std::string> base_url) {
    return base_url ? HyperliquidPrivateWebSocket::with_url(std::move(*base_url), user, timeout.value)
                    : HyperliquidPrivateWebSocket::create(user, testnet, timeout.value);
}

std::optional<std::string_view> view(const OptText& text) {
    if (!text) return std::nullopt;
    return std::string_view(*text);
}

// sign_order / sign_cancel: static and synchronous; the signed envelope as
// compact JSON text.
Result<vorn::json::Value> sign_order(std::string orders, std::string grouping, std::uint64_t nonce,
                                     std::string private_key, bool testnet, OptText vault_address,
                                     OptU64 expires_after) {
    return HyperliquidPrivateWebSocket::sign_order(orders, grouping, nonce, private_key, testnet, view(vault_address),
                                                   expires_after);
}

Result<vorn::json::Value> sign_cancel(std::string cancels, std::uint64_t nonce, std::string private_key, bool testnet,
                                      OptText vault_address, OptU64 expires_after) {
    return HyperliquidPrivateWebSocket::sign_cancel(cancels, nonce, private_key, testnet, view(vault_address),
                                                    expires_after);
}

PyObject* envelope_text(vorn::json::Value&& envelope) { return py_str(envelope.dump()); }

Awaitable post_action(HyperliquidPrivateWebSocket& s, std::uint64_t id, args::JsonText payload) {
    return s.post_action(id, std::move(payload.value));
}

// aggregate_by_time: None (or absent) is False.
Awaitable subscribe_user_fills(HyperliquidPrivateWebSocket& s, std::optional<bool> aggregate_by_time) {
    return s.subscribe_user_fills_with_aggregate_by_time(aggregate_by_time.value_or(false));
}

using P = HyperliquidPrivateWebSocket;

PyMethodDef private_methods[] = {
    VORN_STATIC_CALL("sign_order",
                     ", orders, grouping, nonce, private_key, testnet=False, vault_address=None, expires_after=None",
                     sign_order, envelope_text),
    VORN_STATIC_CALL("sign_cancel", ", cancels, nonce, private_key, testnet=False, vault_address=None, expires_after=None",
                     sign_cancel, envelope_text),
    VORN_WS_IDLE(Private, "user", "", &P::user, kBusy),
    VORN_WS_SET_PRODUCT_TABLE(Private, kBusy),
    VORN_WS_CONNECT(Private),
    VORN_WS_CALL(Private, "post_info", ", id, payload", post_info<P>),
    VORN_WS_CALL(Private, "post_action", ", id, payload", post_action),
    VORN_WS_CLOSE(Private),
    VORN_WS_CALL(Private, "subscribe", ", subscription_json", subscribe<P>),
    VORN_WS_CALL(Private, "unsubscribe", ", subscription_json", unsubscribe<P>),
    VORN_WS_CALL(Private, "subscribe_user_subscription", ", subscription_type, dex=None",
                 &P::subscribe_user_subscription_for_dex),
    VORN_WS_CALL(Private, "unsubscribe_user_subscription", ", subscription_type, dex=None",
                 &P::unsubscribe_user_subscription),
    VORN_WS_CALL(Private, "subscribe_notifications", "", &P::subscribe_notifications),
    VORN_WS_CALL(Private, "subscribe_web_data3", "", &P::subscribe_web_data3),
    VORN_WS_CALL(Private, "subscribe_clearinghouse_state", ", dex=None", &P::subscribe_clearinghouse_state),
    VORN_WS_CALL(Private, "subscribe_open_orders", ", dex=None", &P::subscribe_open_orders),
    VORN_WS_CALL(Private, "subscribe_order_updates", "", &P::subscribe_order_updates),
    VORN_WS_CALL(Private, "subscribe_user_events", "", &P::subscribe_user_events),
    VORN_WS_CALL(Private, "subscribe_user_fills", ", aggregate_by_time=None", subscribe_user_fills),
    VORN_WS_CALL(Private, "subscribe_user_fundings", "", &P::subscribe_user_fundings),
    VORN_WS_CALL(Private, "subscribe_user_non_funding_ledger_updates", "",
                 &P::subscribe_user_non_funding_ledger_updates),
    VORN_WS_CALL(Private, "subscribe_twap_states", ", dex=None", &P::subscribe_twap_states),
    VORN_WS_CALL(Private, "subscribe_user_twap_slice_fills", "", &P::subscribe_user_twap_slice_fills),
    VORN_WS_CALL(Private, "subscribe_user_twap_history", "", &P::subscribe_user_twap_history),
    VORN_WS_CALL(Private, "subscribe_active_asset_data", ", product_symbol", &P::subscribe_active_asset_data),
    VORN_WS_RECV(Private),
    VORN_END_METHODS,
};

}  // namespace

bool register_module(PyObject* module) {
    return ws_class::add_class<Public, "(testnet=False, timeout=10.0, base_url=None)",
                               make_public>(module, public_methods) &&
           ws_class::add_class<Private, "(user, testnet=False, timeout=10.0, base_url=None)",
                               make_private>(module, private_methods);
}

}  // namespace hyperliquid_ws
}  // namespace vorn_native
