/*
 * Implements the Aster market-data socket. Stream names are trimmed and checked, and the symbol
 * helpers turn a product symbol into a lowercase exchange symbol followed by a stream suffix.
 * send_subscription builds a method message with a fresh id and sends it. A local set mirrors the
 * names subscribed on this connection: it changes only after a successful send, is cleared on
 * connect, and enforces the futures cap of kMaxFuturesStreams distinct names. One id counter,
 * starting at 1, serves all three message kinds.
 */
#include "exchanges/aster/websocket/public.hpp"

#include "error/text.hpp"
#include "text/text.hpp"
#include "ws/stream/method_message.hpp"

namespace vorn::exchanges::aster::websocket {
namespace {

// Matching against this table is exact and case-sensitive, so "1m" and "1M" are separate entries.
constexpr std::string_view kIntervals[] = {"1m", "3m", "5m", "15m", "30m", "1h", "2h", "4h",
                                           "6h", "8h", "12h", "1d", "3d", "1w", "1M"};

}  // namespace

// Keeps input order and duplicates. The first blank name fails the whole call, so {" btcusdt@depth
// ", ""} is refused.
Result<std::vector<std::string>> normalize_streams(const std::vector<std::string>& streams) {
    std::vector<std::string> out;
    out.reserve(streams.size());
    for (const auto& s : streams) {
        std::string_view t = text::trim(s);
        if (t.empty()) return fail_message("WebSocket stream name must not be empty.");
        out.emplace_back(t);
    }
    return out;
}

// No trimming is done, so " 1m" is refused.
Status validate_interval(std::string_view interval) {
    for (auto i : kIntervals) {
        if (i == interval) return {};
    }
    return fail_message(fill("unsupported Aster kline interval: {}", interval));
}

Result<json::Value> subscription_payload(std::string_view method, const std::vector<std::string>& streams,
                                         std::uint64_t id) {
    return vorn::ws::stream::method_message("Aster", method, streams, id);
}

// The public URL is the market's stream base plus "/ws"; unlike the private stream, no trailing
// "/" is stripped.
Result<AsterPublicWebSocket> AsterPublicWebSocket::create(AsterMarket market, Duration timeout) {
    std::string base(market == AsterMarket::Spot ? kSpotStreamUrl : kFuturesStreamUrl);
    return with_url(market, base + "/ws", timeout);
}

// The public client is used only by stream_symbol to map product symbols.
Result<AsterPublicWebSocket> AsterPublicWebSocket::with_url(AsterMarket market, std::string url, Duration timeout) {
    VORN_TRY(config, ws::connection::WebSocketConfig::create(std::move(url), timeout));
    VORN_TRY(client, AsterClient::public_client(timeout));
    return AsterPublicWebSocket(std::move(config), std::move(client), market);
}

// The set is cleared only after a successful connect, so the futures cap counts names on the
// current connection.
boost::asio::awaitable<Status> AsterPublicWebSocket::connect() {
    VORN_CO_TRY_VOID(co_await Stream::connect());
    subscriptions_.clear();
    co_return Status{};
}

// Saturates: once the counter reaches UINT64_MAX, every later call returns UINT64_MAX instead of
// wrapping to 0.
std::uint64_t AsterPublicWebSocket::next_id() noexcept {
    const std::uint64_t id = next_request_id_;
    if (next_request_id_ != UINT64_MAX) ++next_request_id_;
    return id;
}

// After trimming, the mapped symbol may hold only ASCII letters, digits and "_", and it is
// lower-cased, so "BTCUSDT" becomes "btcusdt". Any other character, such as "-" or "/", fails.
Result<std::string> AsterPublicWebSocket::stream_symbol(std::string_view product_symbol) const {
    VORN_TRY(symbol, client_.exchange_symbol(product_symbol));
    std::string_view t = text::trim(symbol);
    if (t.empty()) return fail_message("product symbol must not be empty.");
    std::string out;
    out.reserve(t.size());
    for (char c : t) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return fail_message(fill("unsupported Aster stream symbol: {}", t));
        out.push_back(text::ascii_lower(c));
    }
    return out;
}

Status AsterPublicWebSocket::ensure_futures(std::string_view what) const {
    if (market_ == AsterMarket::Spot) {
        return fail_message(fill("Aster {} are only supported on futures WebSocket streams.", what));
    }
    return {};
}

// Only the exact method "SUBSCRIBE" adds names to the set and is capped; any other method removes
// the names.
boost::asio::awaitable<Result<std::uint64_t>> AsterPublicWebSocket::send_subscription(std::string_view method,
                                                                                     std::vector<std::string> streams) {
    if (streams.empty()) co_return fail_message("at least one stream is required.");
    VORN_CO_TRY(names, normalize_streams(streams));
    if (method == "SUBSCRIBE" && market_ == AsterMarket::Futures) {
        // Counts distinct names across held and requested ones, so a name already held counts
        // once. For example, 199 held plus {"a","b"} with "a" held makes 200 and passes.
        std::unordered_set<std::string_view> all(subscriptions_.begin(), subscriptions_.end());
        for (const auto& n : names) all.insert(n);
        if (all.size() > kMaxFuturesStreams) {
            co_return fail_message("Aster futures WebSocket connections support at most 200 streams.");
        }
    }
    // The id is taken before the payload and connection checks, so a call that fails there still
    // consumes an id.
    const std::uint64_t id = next_id();
    VORN_CO_TRY(payload, subscription_payload(method, names, id));
    if (!has_connection()) co_return fail_message(ws::connection::kNotConnected);
    VORN_CO_TRY_VOID(co_await connection().send_json(payload));
    // Runs only after the send succeeded. Moving names into the set is fine because they are not
    // read again.
    for (auto& n : names) {
        if (method == "SUBSCRIBE") {
            subscriptions_.insert(std::move(n));
        } else {
            subscriptions_.erase(n);
        }
    }
    co_return id;
}

boost::asio::awaitable<Result<std::uint64_t>> AsterPublicWebSocket::subscribe(std::vector<std::string> streams) {
    co_return co_await send_subscription("SUBSCRIBE", std::move(streams));
}

boost::asio::awaitable<Result<std::uint64_t>> AsterPublicWebSocket::unsubscribe(std::vector<std::string> streams) {
    co_return co_await send_subscription("UNSUBSCRIBE", std::move(streams));
}

// The message holds only "method" and "id" and is built here rather than through
// subscription_payload.
boost::asio::awaitable<Result<std::uint64_t>> AsterPublicWebSocket::list_subscriptions() {
    const std::uint64_t id = next_id();
    json::Object object;
    object.push_back("method", json::Value("LIST_SUBSCRIPTIONS"));
    object.push_back("id", json::Value::from_u64(id));
    VORN_CO_TRY_VOID(co_await connection().send_json(json::Value(std::move(object))));
    co_return id;
}

boost::asio::awaitable<Result<std::uint64_t>> AsterPublicWebSocket::symbol_stream(std::string_view product_symbol,
                                                                                 std::string_view suffix) {
    // The stream name is the lowercase symbol plus the suffix; "BTCUSDT" with "@depth" gives
    // "btcusdt@depth".
    VORN_CO_TRY(symbol, stream_symbol(product_symbol));
    std::vector<std::string> streams{symbol + std::string(suffix)};
    co_return co_await subscribe(std::move(streams));
}

boost::asio::awaitable<Result<std::uint64_t>> AsterPublicWebSocket::subscribe_trades(std::string product_symbol) {
    // Futures uses "@aggTrade", so there this subscribes to the same stream as
    // subscribe_agg_trades.
    co_return co_await symbol_stream(product_symbol, market_ == AsterMarket::Spot ? "@trade" : "@aggTrade");
}

boost::asio::awaitable<Result<std::uint64_t>> AsterPublicWebSocket::subscribe_agg_trades(std::string product_symbol) {
    co_return co_await symbol_stream(product_symbol, "@aggTrade");
}

boost::asio::awaitable<Result<std::uint64_t>> AsterPublicWebSocket::subscribe_orderbook(std::string product_symbol) {
    co_return co_await symbol_stream(product_symbol, "@depth");
}

boost::asio::awaitable<Result<std::uint64_t>> AsterPublicWebSocket::subscribe_book_ticker(std::string product_symbol) {
    co_return co_await symbol_stream(product_symbol, "@bookTicker");
}

boost::asio::awaitable<Result<std::uint64_t>> AsterPublicWebSocket::subscribe_ticker(std::string product_symbol) {
    co_return co_await symbol_stream(product_symbol, "@ticker");
}

boost::asio::awaitable<Result<std::uint64_t>> AsterPublicWebSocket::subscribe_klines(std::string product_symbol,
                                                                                    std::string interval) {
    // The interval is checked before the symbol lookup; with "1h", the stream becomes
    // "btcusdt@kline_1h".
    VORN_CO_TRY_VOID(validate_interval(interval));
    co_return co_await symbol_stream(product_symbol, "@kline_" + interval);
}

boost::asio::awaitable<Result<std::uint64_t>> AsterPublicWebSocket::subscribe_mark_price(std::string product_symbol,
                                                                                        bool fast) {
    // fast selects the "@1s" variant. A spot socket is refused before any symbol lookup or id is
    // consumed.
    std::string suffix = fast ? "@markPrice@1s" : "@markPrice";
    VORN_CO_TRY_VOID(ensure_futures("mark price streams"));
    co_return co_await symbol_stream(product_symbol, suffix);
}

}  // namespace vorn::exchanges::aster::websocket
