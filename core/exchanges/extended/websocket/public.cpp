#include "exchanges/extended/websocket/public.hpp"

#include "error/text.hpp"
#include "exchanges/extended/websocket/stream.hpp"

namespace vorn::exchanges::extended::websocket {

namespace {

using boost::asio::awaitable;
using ws::connection::WebSocketConfig;
using ws::connection::WebSocketConnection;

awaitable<Status> at_once(Status status) { co_return status; }

// "?depth=1" for a depth of 1, nothing without one; any other depth fails.
Result<std::string> with_depth(Result<std::string> path, std::optional<std::uint8_t> depth, const char* refusal) {
    if (!path || !depth) return path;
    if (*depth != 1) return fail_message(refusal);
    return *path + "?depth=1";
}

}  // namespace

Result<ExtendedPublicWebSocket> ExtendedPublicWebSocket::create(Duration timeout) {
    return with_url(std::string(kDefaultBaseUrl), timeout);
}

Result<ExtendedPublicWebSocket> ExtendedPublicWebSocket::with_url(std::string base_url, Duration timeout) {
    VORN_TRY_VOID(stream_url(base_url, "orderbooks"));
    return ExtendedPublicWebSocket(std::move(base_url), timeout);
}

awaitable<Status> ExtendedPublicWebSocket::select_stream(std::string path) {
    VORN_CO_TRY(url, stream_url(base_url_, path));
    if (has_connection() && connection().is_connected() && connection().config().url() == url) co_return Status{};
    VORN_CO_TRY_VOID(co_await close());
    VORN_CO_TRY(config, WebSocketConfig::create(std::move(url), timeout_));
    WebSocketConnection fresh(std::move(config));
    HeaderList headers;
    headers.emplace_back("User-Agent", std::string(kUserAgent));
    VORN_CO_TRY_VOID(co_await fresh.connect_with_headers(std::move(headers)));
    use(std::move(fresh));
    co_return Status{};
}

awaitable<Status> ExtendedPublicWebSocket::close() {
    if (!has_connection()) co_return Status{};
    WebSocketConnection taken = std::move(connection());
    drop_connection();
    co_return co_await taken.close();
}

awaitable<Status> ExtendedPublicWebSocket::select_checked(Result<std::string> path) {
    if (!path) return at_once(fail(std::move(path.error())));
    return select_stream(std::move(*path));
}

awaitable<Status> ExtendedPublicWebSocket::subscribe_trades(OptText market) {
    return select_checked(optional_market_path("publicTrades", market));
}

awaitable<Status> ExtendedPublicWebSocket::subscribe_orderbook(OptText market, std::optional<std::uint8_t> depth) {
    return select_checked(with_depth(optional_market_path("orderbooks", market), depth,
                                     "Extended order book depth must be 1 when specified."));
}

awaitable<Status> ExtendedPublicWebSocket::subscribe_rfq_orderbook(OptText market, std::optional<std::uint8_t> depth) {
    return select_checked(
        with_depth(optional_market_path("orderbooks/rfq", market), depth, "Extended RFQ depth must be 1 when specified."));
}

awaitable<Status> ExtendedPublicWebSocket::subscribe_funding(OptText market) {
    return select_checked(optional_market_path("funding", market));
}

awaitable<Status> ExtendedPublicWebSocket::subscribe_candles(std::string market, std::string candle_type,
                                                             std::string interval) {
    auto path = [&]() -> Result<std::string> {
        VORN_TRY(name, normalize_market(market));
        VORN_TRY(type, normalize_candle_type(candle_type));
        VORN_TRY(period, normalize_candle_interval(interval));
        return vorn::fill("candles/{}/{}?interval={}", name, type, period);
    }();
    return select_checked(std::move(path));
}

awaitable<Status> ExtendedPublicWebSocket::subscribe_mark_price(OptText market) {
    return select_checked(optional_market_path("prices/mark", market));
}

awaitable<Status> ExtendedPublicWebSocket::subscribe_index_price(OptText market) {
    return select_checked(optional_market_path("prices/index", market));
}

awaitable<Status> ExtendedPublicWebSocket::ping() {
    if (!has_connection()) return at_once(fail_message(kNoStream));
    return connection().send_ping("");
}

awaitable<Result<std::string>> ExtendedPublicWebSocket::recv() {
    if (!has_connection()) co_return fail_message(kNoStream);
    co_return co_await Stream::recv();
}

awaitable<Status> ExtendedPublicWebSocket::wait_message() {
    if (!has_connection()) return at_once(fail_message(kNoStream));
    return Stream::wait_message();
}

}  // namespace vorn::exchanges::extended::websocket
