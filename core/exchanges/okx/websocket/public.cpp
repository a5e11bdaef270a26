/*
 * Builds OKX public WebSocket subscription arguments and runs a RoutedStream socket that needs no
 * login. Channel names and kline intervals are normalised into OkxWebSocketArg. Product symbols
 * become instIds through the product table given to set_product_table. The typed subscribe helpers
 * build one arg and pass it to change_one, while raw JSON goes through subscription_args and
 * send_raw. validate_subscription_route, prepare_subscription_route and send_subscription supply
 * the route check, the endpoint move (a plain reconnect with no headers) and the wire send.
 */
#include "exchanges/okx/websocket/public.hpp"

#include <algorithm>
#include <array>

#include "error/text.hpp"
#include "exchanges/okx/params.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::okx::websocket::public_ws {

namespace {

using ws::connection::WebSocketConfig;
using ws::connection::WebSocketConnection;

// Bar sizes accepted for klines, matched exactly and case-sensitively: "1m" and "1M" are different
// entries, and "1h" is rejected. All 27 slots are filled by the three rows of nine.
constexpr std::array<std::string_view, 27> kIntervals = {
    "1s",    "1m",     "3m",    "5m",    "15m",   "30m",   "1H",    "2H",    "4H",
    "6H",    "12H",    "1D",    "2D",    "3D",    "5D",    "1W",    "1M",    "3M",
    "6Hutc", "12Hutc", "1Dutc", "2Dutc", "3Dutc", "5Dutc", "1Wutc", "1Mutc", "3Mutc",
};

// Passed, with Public as the default route, to both list_route and the RoutedStream base.
constexpr std::string_view kSeparateConnections = "OKX public and business channels require separate WebSocket connections.";

}  // namespace

Result<std::string> normalize_channel(std::string_view text) {
    return checked_text(text, Charset::Token, "OKX WebSocket channel must not be empty.",
                        "unsupported OKX WebSocket channel: ");
}

// Surrounding whitespace is trimmed before the lookup, so " 4H " yields "4H"; the error also shows
// the trimmed text.
Result<std::string> normalize_interval(std::string_view text) {
    std::string_view trimmed = text::trim(text);
    if (std::find(kIntervals.begin(), kIntervals.end(), trimmed) == kIntervals.end())
        return fail_message(concat("unsupported OKX kline interval: ", trimmed));
    return std::string(trimmed);
}

// Unlike the private arg there is no ccy: the channel is normalised, then put_filters sets the
// three instrument filters.
Result<OkxWebSocketArg> OkxWebSocketArg::with_filters(std::string_view channel,
                                                      std::optional<std::string_view> inst_type,
                                                      std::optional<std::string_view> inst_family,
                                                      std::optional<std::string_view> inst_id) {
    OkxWebSocketArg arg;
    VORN_TRY(ch, normalize_channel(channel));
    arg.channel = std::move(ch);
    VORN_TRY_VOID(put_filters(arg, inst_type, inst_family, inst_id));
    return arg;
}

// Takes the arg by value and moves it into with_sprd_id.
Result<OkxWebSocketArg> OkxWebSocketArg::and_sprd_id(OkxWebSocketArg arg, std::string_view sprd_id) {
    return with_sprd_id(std::move(arg), sprd_id);
}

// sprdId is the only key added after the shared filter keys.
json::Value OkxWebSocketArg::to_json() const {
    json::Object o = filters_object(*this);
    put_optional(o, "sprdId", sprd_id);
    return json::Value(std::move(o));
}

// Public is the default route for this check.
Result<OkxSubscriptionRoute> subscription_route(const std::vector<OkxWebSocketArg>& args) {
    return list_route(args, OkxSubscriptionRoute::Public, kSeparateConnections);
}

// route is nullopt for a fixed-URL socket and Public for a socket that routes itself.
OkxPublicWebSocket::OkxPublicWebSocket(WebSocketConfig config, Duration timeout,
                                       std::optional<OkxSubscriptionRoute> route, Endpoints endpoints)
    : RoutedStream(std::move(config), timeout, route, std::move(endpoints), OkxSubscriptionRoute::Public,
                   kSeparateConnections) {}

// kPublicUrl is the primary endpoint, so the socket starts on the public connection.
Result<OkxPublicWebSocket> OkxPublicWebSocket::create(Duration timeout) {
    return with_endpoints(Endpoints{std::string(kPublicUrl), std::string(kBusinessUrl)}, timeout);
}

Result<OkxPublicWebSocket> OkxPublicWebSocket::with_url(std::string url, Duration timeout) {
    VORN_TRY(config, WebSocketConfig::create(std::move(url), timeout));
    return OkxPublicWebSocket(std::move(config), timeout, std::nullopt, Endpoints{});
}

// The config comes from endpoints.primary while the route starts at Public, so the primary URL is
// treated as the public endpoint.
Result<OkxPublicWebSocket> OkxPublicWebSocket::with_endpoints(Endpoints endpoints, Duration timeout) {
    VORN_TRY(config, WebSocketConfig::create(endpoints.primary, timeout));
    return OkxPublicWebSocket(std::move(config), timeout, OkxSubscriptionRoute::Public, std::move(endpoints));
}

// A new table affects only later lookups; args already built keep the instId string they resolved.
void OkxPublicWebSocket::set_product_table(std::shared_ptr<const product_table::ProductTable> table) noexcept {
    product_table_ = std::move(table);
}

// The table's raw pointer is handed to params::exchange_symbol, whose result is used as the
// instId.
Result<std::string> OkxPublicWebSocket::exchange_symbol(std::string_view product_symbol) const {
    return params::exchange_symbol(product_table_.get(), product_symbol);
}

// The symbol is resolved before the arg is built, so an unknown symbol fails before the channel is
// checked. sprd_id is attached last through and_sprd_id.
Result<OkxWebSocketArg> OkxPublicWebSocket::channel_arg(std::string_view channel,
                                                        std::optional<std::string_view> product_symbol,
                                                        std::optional<std::string_view> inst_type,
                                                        std::optional<std::string_view> inst_family,
                                                        std::optional<std::string_view> sprd_id) const {
    std::optional<std::string> inst_id;
    if (product_symbol) {
        VORN_TRY(resolved, exchange_symbol(*product_symbol));
        inst_id = std::move(resolved);
    }
    VORN_TRY(arg, OkxWebSocketArg::with_filters(channel, inst_type, inst_family, optional_view(inst_id)));
    if (sprd_id) return OkxWebSocketArg::and_sprd_id(std::move(arg), *sprd_id);
    return arg;
}

Status OkxPublicWebSocket::validate_subscription_route(const std::vector<OkxWebSocketArg>& args) const {
    return validate_route(args);
}

boost::asio::awaitable<Status> OkxPublicWebSocket::prepare_subscription_route(const std::vector<OkxWebSocketArg>& args) {
    // There is no login state, so the move callback does nothing; a needed reopen is just a
    // reconnect with an empty header set.
    auto reopen = co_await move_for(args, [] {});
    if (!reopen) co_return fail(std::move(reopen.error()));
    if (*reopen) co_return co_await connection().connect_with_headers({});
    co_return Status{};
}

boost::asio::awaitable<Status> OkxPublicWebSocket::send_subscription(std::string op,
                                                                     const std::vector<OkxWebSocketArg>& args) {
    // Unlike the private socket there is no per-channel filter check, only a non-empty list and a
    // subscribe or unsubscribe op.
    if (args.empty()) co_return fail_message("at least one OKX WebSocket channel is required.");
    if (op != "subscribe" && op != "unsubscribe") co_return fail_message(concat("unsupported OKX WebSocket operation: ", op));
    co_return co_await connection().send_json(subscription_message(std::move(op), args));
}

boost::asio::awaitable<Status> OkxPublicWebSocket::subscribe(std::vector<OkxWebSocketArg> args) {
    co_return co_await change(*this, "subscribe", args);
}

boost::asio::awaitable<Status> OkxPublicWebSocket::unsubscribe(std::vector<OkxWebSocketArg> args) {
    co_return co_await change(*this, "unsubscribe", args);
}

boost::asio::awaitable<Status> OkxPublicWebSocket::subscribe_channel(std::string channel, OptText product_symbol,
                                                                     OptText inst_type, OptText inst_family,
                                                                     OptText sprd_id) {
    // A failed arg Result goes to change_one as it is; true selects subscribe.
    auto arg = channel_arg(channel, optional_view(product_symbol), optional_view(inst_type),
                           optional_view(inst_family), optional_view(sprd_id));
    co_return co_await change_one(*this, true, std::move(arg));
}

boost::asio::awaitable<Status> OkxPublicWebSocket::unsubscribe_channel(std::string channel, OptText product_symbol,
                                                                       OptText inst_type, OptText inst_family,
                                                                       OptText sprd_id) {
    // The same arg building as subscribe_channel; false tells change_one to unsubscribe.
    auto arg = channel_arg(channel, optional_view(product_symbol), optional_view(inst_type),
                           optional_view(inst_family), optional_view(sprd_id));
    co_return co_await change_one(*this, false, std::move(arg));
}

namespace {
// Arg with only a channel and an instId looked up through the socket's product table; no instType
// or instFamily is set.
Result<OkxWebSocketArg> symbol_arg(const OkxPublicWebSocket& socket, std::string_view channel,
                                   std::string_view product_symbol) {
    VORN_TRY(inst_id, socket.exchange_symbol(product_symbol));
    return OkxWebSocketArg::with_filters(channel, std::nullopt, std::nullopt, std::string_view(inst_id));
}
}  // namespace

boost::asio::awaitable<Status> OkxPublicWebSocket::subscribe_channel_for_symbol(std::string channel,
                                                                                std::string product_symbol) {
    co_return co_await change_one(*this, true, symbol_arg(*this, channel, product_symbol));
}

boost::asio::awaitable<Status> OkxPublicWebSocket::unsubscribe_channel_for_symbol(std::string channel,
                                                                                  std::string product_symbol) {
    co_return co_await change_one(*this, false, symbol_arg(*this, channel, product_symbol));
}

// Each fixed-name helper goes through the same symbol lookup and channel check.
boost::asio::awaitable<Status> OkxPublicWebSocket::subscribe_trades(std::string product_symbol) {
    return subscribe_channel_for_symbol("trades", std::move(product_symbol));
}

boost::asio::awaitable<Status> OkxPublicWebSocket::subscribe_ticker(std::string product_symbol) {
    return subscribe_channel_for_symbol("tickers", std::move(product_symbol));
}

boost::asio::awaitable<Status> OkxPublicWebSocket::subscribe_orderbook(std::string product_symbol) {
    return subscribe_channel_for_symbol("books", std::move(product_symbol));
}

boost::asio::awaitable<Status> OkxPublicWebSocket::subscribe_orderbook5(std::string product_symbol) {
    return subscribe_channel_for_symbol("books5", std::move(product_symbol));
}

// The channel name is "candle" plus the checked bar, so "1H" gives "candle1H". A bad interval
// fails before any symbol lookup.
boost::asio::awaitable<Status> OkxPublicWebSocket::subscribe_klines(std::string product_symbol, std::string interval) {
    auto bar = normalize_interval(interval);
    if (!bar) co_return fail(std::move(bar.error()));
    co_return co_await subscribe_channel_for_symbol(concat("candle", *bar), std::move(product_symbol));
}

boost::asio::awaitable<Status> OkxPublicWebSocket::subscription_args(std::string op, json::Array values) {
    forget_lost_subscriptions();
    if (auto valid = validate_raw_subscriptions(op, values); !valid) co_return valid;
    // Only the channel and the three filters are read; sprdId in a raw value is not carried into
    // the typed arg.
    auto args = raw_args<OkxWebSocketArg>(values, [](const json::Object& o) {
        auto inst_type = raw_member(o, "instType");
        auto inst_family = raw_member(o, "instFamily");
        auto inst_id = raw_member(o, "instId");
        return OkxWebSocketArg::with_filters(o.find("channel")->as_string(), optional_view(inst_type),
                                             optional_view(inst_family), optional_view(inst_id));
    });
    if (!args) co_return fail(std::move(args.error()));
    // Unlike the private socket, no instType rule is applied here. send_raw receives the original
    // values alongside the typed args.
    co_return co_await send_raw(*this, std::move(op), *args, std::move(values));
}

}  // namespace vorn::exchanges::okx::websocket::public_ws
