#pragma once
// The Bitget public market-data socket, of one of two kinds chosen by the
// URL: the classic socket (subscriptions name a channel, "ticker",
// "books5", "candle1m", ... with an instType and an instId) or the unified
// account's V3 socket (a URL ending "/v3/ws/public" or "/v3/ws/public/sbe";
// subscriptions name a topic with an instType and a symbol). Product symbols
// are mapped to Bitget symbols and instrument types through an optional
// product table. Every frame the exchange sends reaches the caller unchanged
// through recv.
//
// Not synchronised: the owner runs one operation at a time and keeps the
// socket alive until each coroutine has finished.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "json/value.hpp"
#include "product_table/product_table.hpp"
#include "ws/connection/connection.hpp"
#include "ws/stream/stream.hpp"

namespace vorn::exchanges::bitget::websocket::public_ws {

using Duration = std::chrono::nanoseconds;

// https://www.bitget.com/api-doc/common/websocket-intro (public channel, main domain)
inline constexpr std::string_view kPublicUrl = "wss://ws.bitget.com/v2/ws/public";

// Each trims Unicode white space first; "{}" in a message is the trimmed input.
// SPOT, MARGIN, USDT-FUTURES, COIN-FUTURES or USDC-FUTURES after ASCII
// upper-casing; MIX, SWAP and FUTURES are USDT-FUTURES.
Result<std::string> normalize_inst_type(std::string_view text);
// A classic channel: trade, books, ticker, books1, books5, books15, auction,
// index-price, or "candle" followed by a kline interval.
Result<std::string> normalize_channel(std::string_view text);
// One of the 18 classic kline intervals.
Result<std::string> normalize_interval(std::string_view text);
// "default", else ASCII letters and digits, upper-cased.
Result<std::string> normalize_inst_id(std::string_view text);
// A UTA topic: kline, ticker, books1, books5, books50 or publicTrade.
Result<std::string> normalize_uta_topic(std::string_view text);
// A UTA kline interval: ASCII letters and digits, case kept.
Result<std::string> normalize_uta_interval(std::string_view text);
// books1, books5, books15, else books (a positive depth).
Result<std::string> orderbook_channel(std::uint32_t depth);
// books1, books5 or books50.
Result<std::string> uta_orderbook_topic(std::uint32_t depth);

// One subscription argument, every field normalised.
class BitgetWebSocketArg {
public:
    // A classic argument.
    static Result<BitgetWebSocketArg> create(std::string_view inst_type, std::string_view channel,
                                             std::string_view inst_id);
    // A UTA argument; a "kline" topic takes an interval, no other topic does.
    static Result<BitgetWebSocketArg> uta(std::string_view inst_type, std::string_view topic, std::string_view inst_id,
                                          std::optional<std::string_view> interval);

    const std::string& inst_type() const noexcept { return inst_type_; }
    const std::string& channel() const noexcept { return channel_; }
    const std::string& inst_id() const noexcept { return inst_id_; }
    const std::optional<std::string>& interval() const noexcept { return interval_; }
    bool is_uta() const noexcept { return uta_; }

    // Classic: {"instType","channel","instId"}; UTA: {"instType" (lower
    // case),"topic","symbol"[,"interval"]}.
    json::Value to_json() const;

private:
    BitgetWebSocketArg() = default;
    std::string inst_type_;
    std::string channel_;
    std::string inst_id_;
    std::optional<std::string> interval_;
    bool uta_ = false;
};

// {"op": op, "args": [...]}; every argument must be of the socket's kind.
Result<json::Value> subscription_payload(std::string_view op, bool uta, const std::vector<BitgetWebSocketArg>& args);

// The URL, up to its first "?", ends with "/v3/ws/public" or "/v3/ws/public/sbe".
bool is_uta_url(std::string_view url) noexcept;

class BitgetPublicWebSocket : public ws::stream::Stream {
public:
    static Result<BitgetPublicWebSocket> with_url(std::string_view inst_type, std::string url, Duration timeout);

    void set_product_table(product_table::ProductTable table) {
        product_table_ = std::make_shared<const product_table::ProductTable>(std::move(table));
    }

    // The argument of a channel (topic) and a product symbol.
    Result<BitgetWebSocketArg> arg(std::string_view channel, std::string_view product_symbol,
                                   std::optional<std::string_view> interval) const;

    boost::asio::awaitable<Status> send_subscription(std::string op, std::vector<BitgetWebSocketArg> args);
    boost::asio::awaitable<Status> subscribe_channel(std::string channel, std::string product_symbol);
    boost::asio::awaitable<Status> unsubscribe(std::string channel, std::string product_symbol);
    boost::asio::awaitable<Status> subscribe_ticker(std::string product_symbol);
    boost::asio::awaitable<Status> subscribe_trades(std::string product_symbol);
    boost::asio::awaitable<Status> subscribe_klines(std::string product_symbol, std::string interval);
    boost::asio::awaitable<Status> subscribe_orderbook(std::string product_symbol, std::uint32_t depth);
    // The text frame "ping" (Bitget's keep-alive), not a protocol ping.
    boost::asio::awaitable<Status> ping();

    bool is_uta() const noexcept { return uta_; }
    const std::string& default_inst_type() const noexcept { return default_inst_type_; }

private:
    BitgetPublicWebSocket(ws::connection::WebSocketConfig config, std::string inst_type, bool uta)
        : Stream(ws::connection::WebSocketConnection(std::move(config))),
          default_inst_type_(std::move(inst_type)),
          uta_(uta) {}

    std::string default_inst_type_;
    std::shared_ptr<const product_table::ProductTable> product_table_;
    bool uta_ = false;
};

}  // namespace vorn::exchanges::bitget::websocket::public_ws
