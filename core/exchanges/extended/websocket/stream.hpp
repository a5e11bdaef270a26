#pragma once
// Extended publishes every stream at a URL of its own: a client never sends a
// subscription message, it connects to the stream's URL and every frame that
// arrives belongs to that stream. These compose the URLs and check their
// parts.

#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"

namespace vorn::exchanges::extended::websocket {

// Mainnet stream URL wss://api.starknet.extended.exchange/stream.extended.exchange/v1: MAINNET_CONFIG
// stream_url in https://github.com/x10xchange/python_sdk/blob/main/x10/config.py
inline constexpr std::string_view kDefaultBaseUrl = "wss://api.starknet.extended.exchange";
// Path text between the base URL and every stream path (the stream service
// behind the API host; same source).
inline constexpr std::string_view kStreamPrefix = "stream.extended.exchange/v1";
inline constexpr std::string_view kUserAgent = "vorn-core/0.1";

// base (trailing "/" removed; "ws://" or "wss://") + "/" + prefix + "/" +
// path (leading "/" removed). "Extended WebSocket base URL must use ws:// or wss://."
Result<std::string> stream_url(std::string_view base, std::string_view path);
// Trimmed; ASCII letters, digits, "-" and "_" only: "invalid Extended WebSocket market: {}".
Result<std::string_view> normalize_market(std::string_view market);
// The stream, then "/" and the market when one is given.
Result<std::string> optional_market_path(std::string_view stream, const std::optional<std::string>& market);
// "trades", "mark-prices" or "index-prices" (trimmed): "unsupported Extended candle type: {}".
Result<std::string_view> normalize_candle_type(std::string_view candle_type);
// One of the twelve stream intervals (trimmed): "unsupported Extended candle interval: {}".
Result<std::string_view> normalize_candle_interval(std::string_view interval);

}  // namespace vorn::exchanges::extended::websocket
