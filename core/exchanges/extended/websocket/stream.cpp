#include "exchanges/extended/websocket/stream.hpp"

#include <algorithm>

#include "error/text.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::extended::websocket {

Result<std::string> stream_url(std::string_view base, std::string_view path) {
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    if (!base.starts_with("ws://") && !base.starts_with("wss://")) {
        return fail_message("Extended WebSocket base URL must use ws:// or wss://.");
    }
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return concat(base, "/", kStreamPrefix, "/", path);
}

Result<std::string_view> normalize_market(std::string_view market) {
    const std::string_view trimmed = text::trim(market);
    const bool ok = !trimmed.empty() && std::all_of(trimmed.begin(), trimmed.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
    if (!ok) return fail_message(vorn::fill("invalid Extended WebSocket market: {}", trimmed));
    return trimmed;
}

Result<std::string> optional_market_path(std::string_view stream, const std::optional<std::string>& market) {
    if (!market) return std::string(stream);
    VORN_TRY(name, normalize_market(*market));
    return concat(stream, "/", name);
}

Result<std::string_view> normalize_candle_type(std::string_view candle_type) {
    const std::string_view trimmed = text::trim(candle_type);
    for (std::string_view known : {"trades", "mark-prices", "index-prices"}) {
        if (trimmed == known) return known;
    }
    return fail_message(vorn::fill("unsupported Extended candle type: {}", trimmed));
}

Result<std::string_view> normalize_candle_interval(std::string_view interval) {
    static constexpr std::string_view kIntervals[] = {"PT1M", "PT5M",  "PT15M", "PT30M", "PT1H", "PT2H",
                                                      "PT4H", "PT8H", "PT12H", "PT24H", "P7D",  "P30D"};
    const std::string_view trimmed = text::trim(interval);
    if (std::find(std::begin(kIntervals), std::end(kIntervals), trimmed) == std::end(kIntervals)) {
        return fail_message(vorn::fill("unsupported Extended candle interval: {}", trimmed));
    }
    return trimmed;
}

}  // namespace vorn::exchanges::extended::websocket
