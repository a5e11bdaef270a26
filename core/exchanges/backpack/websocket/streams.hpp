#pragma once
// Backpack stream names and the subscription message. Public and private
// streams share one endpoint; a private subscription carries the signature
// of instruction "subscribe" (API key, signature, timestamp, window).
//
// Stream names given as text are normalised, never mapped through a product
// table: their symbols must already be Backpack symbols.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::backpack::websocket {

// https://docs.backpack.exchange/ (Introduction)
inline constexpr std::string_view kDefaultUrl = "wss://ws.backpack.exchange";

// Trimmed; letters, digits, "_" and "." only, at least one "_", no "." at
// either end; upper-cased.
Result<std::string> stream_symbol(std::string_view symbol);
// "200ms", "600ms" or "1000ms", trimmed.
Result<std::string> validate_depth_speed(std::string_view speed);
// One of the sixteen K-line intervals, trimmed, case-sensitive.
Result<std::string> validate_kline_interval(std::string_view interval);
// A stream name in its normal form (see streams.cpp for the grammar).
Result<std::string> normalize_stream(std::string_view stream);

// {"method", "params"[, "signature"]}: the method SUBSCRIBE or UNSUBSCRIBE,
// the streams normalised in the caller's order, the signature only with
// SUBSCRIBE.
Result<json::Value> subscription_payload(std::string_view method, const std::vector<std::string>& streams,
                                         const std::optional<std::array<std::string, 4>>& signature);

}  // namespace vorn::exchanges::backpack::websocket
