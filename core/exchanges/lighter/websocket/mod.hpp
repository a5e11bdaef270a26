#pragma once
// Lighter stream channels: the closed vocabulary of channel texts, their
// normalisation (accepted or refused before anything is sent), the candle
// resolutions, and the JSON object of one subscribe or unsubscribe message.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::lighter::websocket {

// "{name}/{index}", normalised.
Result<std::string> market_channel(std::string_view name, std::uint64_t index);
// The trimmed text when it is a channel of the vocabulary; else
// "unsupported Lighter WebSocket channel: {}".
Result<std::string> normalize_channel(std::string_view channel);
// One of 1m 5m 15m 30m 1h 4h 12h 1d, trimmed.
Result<std::string> normalize_resolution(std::string_view resolution);
// {"type", "channel"[, "auth"]}: the token only on a subscribe.
Result<json::Value> subscription_payload(std::string_view operation, std::string_view channel,
                                         std::optional<std::string_view> auth);

// An unsigned decimal segment (optional "+"); none when it is not one.
std::optional<std::uint64_t> parse_ws_index(std::string_view segment) noexcept;
// An account segment below 2^48 - 1.
std::optional<std::uint64_t> validate_ws_account(std::string_view segment) noexcept;

}  // namespace vorn::exchanges::lighter::websocket
