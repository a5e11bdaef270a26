/*
 * Builds and checks OKX private WebSocket subscription arguments, and runs a socket on top of
 * RoutedStream that logs in before it is used. The factories reject blank credentials before
 * building the socket. connect() opens the stream, sends a signed login and waits for its
 * acknowledgement; logged_in_ is set only when that acknowledgement matches. Subscription requests
 * hand *this to change, change_one or send_raw. validate_subscription_route,
 * prepare_subscription_route and send_subscription supply the route check, the endpoint move and
 * the wire send. A route move and close() both clear logged_in_.
 */
#include "exchanges/okx/websocket/private.hpp"

#include "error/text.hpp"
#include "kit/exchange_http_client.hpp"
#include "exchanges/okx/signing.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::okx::websocket::private_ws {

namespace {

using ws::connection::WebSocketConfig;
using ws::connection::WebSocketConnection;

// Passed, with Private as the default route, both to list_route and to the RoutedStream base, so
// the free function and the socket share this wording.
constexpr std::string_view kSeparateConnections =
    "OKX private and authenticated business channels require separate WebSocket connections.";

}  // namespace

// Delegates to checked_text with the Token charset. The first string is the message for empty
// input; the second is the prefix for a rejected channel.
Result<std::string> normalize_channel(std::string_view text) {
    return checked_text(text, Charset::Token, "OKX private WebSocket channel must not be empty.",
                        "unsupported OKX private WebSocket channel: ");
}

// Only blankness is checked, so any non-blank value passes here; a wrong key shows up only when
// the login acknowledgement is rejected.
Status validate_credential(std::string_view label, std::string_view value) {
    if (text::blank(value)) return fail_message(concat(label, " must not be empty."));
    return {};
}

// Every private arg factory ends here. The channel is normalised first, then put_filters handles
// instType, instFamily and instId, and ccy is normalised as a token only when given. Each VORN_TRY
// step stops at the first error, so no half-built arg is returned.
Result<OkxPrivateWebSocketArg> OkxPrivateWebSocketArg::with_filters(std::string_view channel,
                                                                    std::optional<std::string_view> inst_type,
                                                                    std::optional<std::string_view> inst_family,
                                                                    std::optional<std::string_view> inst_id,
                                                                    std::optional<std::string_view> ccy) {
    OkxPrivateWebSocketArg arg;
    VORN_TRY(ch, normalize_channel(channel));
    arg.channel = std::move(ch);
    VORN_TRY_VOID(put_filters(arg, inst_type, inst_family, inst_id));
    if (ccy) {
        VORN_TRY(v, normalize_token(*ccy, "ccy"));
        arg.ccy = std::move(v);
    }
    return arg;
}

// A bare channel with no filters. A channel from validate_subscription_args's list, such as
// "orders", still builds here but is rejected at send time for lacking instType.
Result<OkxPrivateWebSocketArg> OkxPrivateWebSocketArg::create(std::string_view channel) {
    return with_filters(channel, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
}

// instFamily and ccy stay unset.
Result<OkxPrivateWebSocketArg> OkxPrivateWebSocketArg::with_inst_type_and_id(std::string_view channel,
                                                                             std::string_view inst_type,
                                                                             std::string_view inst_id) {
    return with_filters(channel, inst_type, std::nullopt, inst_id, std::nullopt);
}

// Adds a spread id to an arg that is already built; the arg is taken by value and moved into
// with_sprd_id.
Result<OkxPrivateWebSocketArg> OkxPrivateWebSocketArg::and_sprd_id(OkxPrivateWebSocketArg arg,
                                                                   std::string_view sprd_id) {
    return with_sprd_id(std::move(arg), sprd_id);
}

// Starts from the shared filters_object, then appends ccy and sprdId after the filter keys.
json::Value OkxPrivateWebSocketArg::to_json() const {
    json::Object o = filters_object(*this);
    put_optional(o, "ccy", ccy);
    put_optional(o, "sprdId", sprd_id);
    return json::Value(std::move(o));
}

// Integer division drops the milliseconds, so 12345 ms becomes "12".
std::string websocket_timestamp(std::uint64_t unix_ms) { return std::to_string(unix_ms / 1000); }

// Signs the fixed login parts (method GET, that path, empty body) together with the timestamp. The
// caller must send the very same timestamp text in the login message.
Result<std::string> login_signature(std::string_view secret, std::string_view timestamp) {
    return signing::signature(secret, timestamp, "GET", "/users/self/verify", "");
}

// Both checks must hold: event is the string "login", and code is "0" either as a string or as a
// number whose text is exactly "0". On rejection the whole acknowledgement dump goes into the
// error.
Status validate_login_ack(const json::Value& ack) {
    const json::Value* event = ack.get("event");
    const json::Value* code = ack.get("code");
    const bool event_ok = event && event->is_string() && event->as_string() == "login";
    const bool code_ok = code && ((code->is_string() && code->as_string() == "0") ||
                                  (code->is_number() && code->number_text() == "0"));
    if (event_ok && code_ok) return {};
    return fail(VornError::runtime(concat("OKX WebSocket login rejected: ", ack.dump())));
}

// Only channel names are checked, for the five that need instType; any other channel passes
// whatever its filters are. An empty vector passes here, and send_subscription rejects it
// separately.
Status validate_subscription_args(const std::vector<OkxPrivateWebSocketArg>& args) {
    for (const auto& a : args) {
        const std::string& c = a.channel;
        const bool needs_type = c == "orders" || c == "positions" || c == "orders-algo" || c == "algo-advance" ||
                                c == "liquidation-warning";
        if (needs_type && !a.inst_type) return fail_message(concat("OKX ", c, " channel requires instType."));
    }
    return {};
}

// The same routing decision as the socket, available without a socket, with Private as the default
// route.
Result<OkxPrivateSubscriptionRoute> authenticated_subscription_route(const std::vector<OkxPrivateWebSocketArg>& args) {
    return list_route(args, OkxPrivateSubscriptionRoute::Private, kSeparateConnections);
}

// Reached only through the factories, which check credentials first. route is nullopt for a
// fixed-URL socket and Private for a socket that routes itself.
OkxPrivateWebSocket::OkxPrivateWebSocket(WebSocketConfig config, std::string api_key, std::string api_secret,
                                         std::string passphrase, Duration timeout,
                                         std::optional<OkxPrivateSubscriptionRoute> route, Endpoints endpoints)
    : RoutedStream(std::move(config), timeout, route, std::move(endpoints), OkxPrivateSubscriptionRoute::Private,
                   kSeparateConnections),
      api_key_(std::move(api_key)),
      api_secret_(std::move(api_secret)),
      passphrase_(std::move(passphrase)) {}

namespace {
// Checks key, then secret, then passphrase, and reports only the first blank one.
Status check_credentials(std::string_view key, std::string_view secret, std::string_view passphrase) {
    VORN_TRY_VOID(validate_credential("OKX API key", key));
    VORN_TRY_VOID(validate_credential("OKX API secret", secret));
    return validate_credential("OKX passphrase", passphrase);
}
}  // namespace

// kPrivateUrl is the primary endpoint, so a socket built here starts on the private connection.
Result<OkxPrivateWebSocket> OkxPrivateWebSocket::create(std::string api_key, std::string api_secret,
                                                        std::string passphrase, Duration timeout) {
    return with_endpoints(std::move(api_key), std::move(api_secret), std::move(passphrase),
                          Endpoints{std::string(kPrivateUrl), std::string(kBusinessUrl)}, timeout);
}

// Credentials are checked before the URL is parsed. The nullopt route and empty Endpoints are what
// set this fixed-URL socket apart from with_endpoints.
Result<OkxPrivateWebSocket> OkxPrivateWebSocket::with_url(std::string api_key, std::string api_secret,
                                                          std::string passphrase, std::string url, Duration timeout) {
    VORN_TRY_VOID(check_credentials(api_key, api_secret, passphrase));
    VORN_TRY(config, WebSocketConfig::create(std::move(url), timeout));
    return OkxPrivateWebSocket(std::move(config), std::move(api_key), std::move(api_secret), std::move(passphrase),
                               timeout, std::nullopt, Endpoints{});
}

// The config is built from endpoints.primary while the route starts at Private, so the primary URL
// is treated as the private endpoint.
Result<OkxPrivateWebSocket> OkxPrivateWebSocket::with_endpoints(std::string api_key, std::string api_secret,
                                                                std::string passphrase, Endpoints endpoints,
                                                                Duration timeout) {
    VORN_TRY_VOID(check_credentials(api_key, api_secret, passphrase));
    VORN_TRY(config, WebSocketConfig::create(endpoints.primary, timeout));
    return OkxPrivateWebSocket(std::move(config), std::move(api_key), std::move(api_secret), std::move(passphrase),
                               timeout, OkxPrivateSubscriptionRoute::Private, std::move(endpoints));
}

// A failed connect is returned without trying to log in. Otherwise the result is login()'s, so a
// rejected login reports failure while the stream stays open.
boost::asio::awaitable<Status> OkxPrivateWebSocket::connect() {
    auto connected = co_await RoutedStream::connect();
    if (!connected) co_return connected;
    co_return co_await login();
}

// Sends one login op and takes the next received JSON as its acknowledgement, so login must run
// before any subscription traffic is on the wire.
boost::asio::awaitable<Status> OkxPrivateWebSocket::login() {
    // Cleared first so that any failure below leaves the socket reported as not logged in.
    logged_in_ = false;
    auto now = exchange::unix_timestamp_ms();
    if (!now) co_return fail(std::move(now.error()));
    // One seconds timestamp is used both for the signature and for the message, so the two always
    // match.
    const std::string timestamp = websocket_timestamp(*now);
    auto sign = login_signature(api_secret_, timestamp);
    if (!sign) co_return fail(std::move(sign.error()));
    json::Object arg;
    arg.push_back("apiKey", json::Value(api_key_));
    arg.push_back("passphrase", json::Value(passphrase_));
    arg.push_back("timestamp", json::Value(timestamp));
    arg.push_back("sign", json::Value(std::move(*sign)));
    json::Array args;
    args.push_back(json::Value(std::move(arg)));
    json::Object message;
    message.push_back("op", json::Value("login"));
    message.push_back("args", json::Value(std::move(args)));
    auto sent = co_await connection().send_json(json::Value(std::move(message)));
    if (!sent) co_return sent;
    auto ack = co_await connection().recv_json();
    if (!ack) co_return fail(std::move(ack.error()));
    auto accepted = validate_login_ack(*ack);
    if (!accepted) co_return accepted;
    // Reached only after the acknowledgement has passed validate_login_ack.
    logged_in_ = true;
    co_return Status{};
}

boost::asio::awaitable<Status> OkxPrivateWebSocket::close() {
    // Cleared before the close so it stays false even if the close reports an error.
    logged_in_ = false;
    co_return co_await RoutedStream::close();
}

// Delegates to RoutedStream's validate_route; it sends nothing.
Status OkxPrivateWebSocket::validate_subscription_route(const std::vector<OkxPrivateWebSocketArg>& args) const {
    return validate_route(args);
}

// A move closes the session and so ends the login; an open stream is opened
// and logged in again on the new endpoint.
boost::asio::awaitable<Status> OkxPrivateWebSocket::prepare_subscription_route(
    const std::vector<OkxPrivateWebSocketArg>& args) {
    auto reopen = co_await move_for(args, [this] { logged_in_ = false; });
    // An error from move_for is returned as it is. A false value means no reconnect was needed,
    // and the current session is kept whatever its login state.
    if (!reopen) co_return fail(std::move(reopen.error()));
    if (*reopen) co_return co_await connect();
    co_return Status{};
}

boost::asio::awaitable<Status> OkxPrivateWebSocket::send_subscription(
    std::string op, const std::vector<OkxPrivateWebSocketArg>& args) {
    // Checks run in order (empty list, missing instType, then op) before anything is sent, so an
    // invalid request puts nothing on the wire.
    if (args.empty()) co_return fail_message("at least one OKX private WebSocket channel is required.");
    if (auto valid = validate_subscription_args(args); !valid) co_return valid;
    if (op != "subscribe" && op != "unsubscribe") co_return fail_message(concat("unsupported OKX WebSocket operation: ", op));
    co_return co_await connection().send_json(subscription_message(std::move(op), args));
}

// "subscribe" and "unsubscribe" are the only op texts send_subscription accepts.
boost::asio::awaitable<Status> OkxPrivateWebSocket::subscribe(std::vector<OkxPrivateWebSocketArg> args) {
    co_return co_await change(*this, "subscribe", args);
}

boost::asio::awaitable<Status> OkxPrivateWebSocket::unsubscribe(std::vector<OkxPrivateWebSocketArg> args) {
    co_return co_await change(*this, "unsubscribe", args);
}

// Parameter order here is (instType, instId, instFamily), unlike with_filters' (instType,
// instFamily, instId). With no instType the filter becomes "ANY", which meets the orders rule in
// validate_subscription_args.
boost::asio::awaitable<Status> OkxPrivateWebSocket::subscribe_orders(OptText inst_type, OptText inst_id,
                                                                     OptText inst_family) {
    auto arg = OkxPrivateWebSocketArg::with_filters("orders", inst_type ? std::string_view(*inst_type) : "ANY",
                                                    optional_view(inst_family), optional_view(inst_id), std::nullopt);
    // arg is still a Result, so a failed build is handed to change_one as it is.
    co_return co_await change_one(*this, true, std::move(arg));
}

// account is not on the instType list; ccy is optional and normalised as a token when given.
boost::asio::awaitable<Status> OkxPrivateWebSocket::subscribe_account(OptText ccy) {
    auto arg =
        OkxPrivateWebSocketArg::with_filters("account", std::nullopt, std::nullopt, std::nullopt, optional_view(ccy));
    co_return co_await change_one(*this, true, std::move(arg));
}

// The same "ANY" default as orders, so a positions arg always carries instType.
boost::asio::awaitable<Status> OkxPrivateWebSocket::subscribe_positions(OptText inst_type) {
    auto arg = OkxPrivateWebSocketArg::with_filters("positions", inst_type ? std::string_view(*inst_type) : "ANY",
                                                    std::nullopt, std::nullopt, std::nullopt);
    co_return co_await change_one(*this, true, std::move(arg));
}

// Raw JSON subscriptions are rebuilt as typed args so the channel, token and instType rules apply
// to them too. send_raw then gets both the typed args and the original values.
boost::asio::awaitable<Status> OkxPrivateWebSocket::subscription_args(std::string op, json::Array values) {
    forget_lost_subscriptions();
    if (auto valid = validate_raw_subscriptions(op, values); !valid) co_return valid;
    // sprdId is not read, so typed args rebuilt from raw values never carry a spread id.
    auto args = raw_args<OkxPrivateWebSocketArg>(values, [](const json::Object& o) {
        auto inst_type = raw_member(o, "instType");
        auto inst_family = raw_member(o, "instFamily");
        auto inst_id = raw_member(o, "instId");
        auto ccy = raw_member(o, "ccy");
        return OkxPrivateWebSocketArg::with_filters(o.find("channel")->as_string(), optional_view(inst_type),
                                                    optional_view(inst_family), optional_view(inst_id),
                                                    optional_view(ccy));
    });
    if (!args) co_return fail(std::move(args.error()));
    // The instType rule is applied to the rebuilt args before anything is sent.
    if (auto valid = validate_subscription_args(*args); !valid) co_return valid;
    co_return co_await send_raw(*this, std::move(op), *args, std::move(values));
}

}  // namespace vorn::exchanges::okx::websocket::private_ws
