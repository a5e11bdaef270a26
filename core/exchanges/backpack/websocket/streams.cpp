#include "exchanges/backpack/websocket/streams.hpp"

#include <algorithm>
#include <cctype>

#include "error/text.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::backpack::websocket {

namespace {

constexpr std::string_view kDepthSpeeds[] = {"200ms", "600ms", "1000ms"};
constexpr std::string_view kKlineIntervals[] = {"1s", "1m", "3m", "5m", "15m", "30m", "1h", "2h",
                                                "4h", "6h", "8h", "12h", "1d", "3d", "1w", "1month"};
constexpr std::string_view kAccountStreams[] = {"account.orderUpdate", "account.positionUpdate", "account.rfqUpdate",
                                                "account.rfq"};
constexpr std::string_view kSymbolStreams[] = {"bookTicker", "externalTicker", "liquidation", "markPrice",
                                               "ticker", "openInterest", "trade"};

bool alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

template <std::size_t N>
bool one_of(std::string_view value, const std::string_view (&list)[N]) {
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

VornError unsupported_stream(std::string_view stream) {
    return VornError::message(fill("unsupported Backpack WebSocket stream: {}", stream));
}

Result<std::string> joined(std::string_view head, std::string_view symbol) {
    VORN_TRY(normal, stream_symbol(symbol));
    return concat(head, ".", normal);
}

}  // namespace

Result<std::string> stream_symbol(std::string_view symbol) {
    const std::string_view s = text::trim(symbol);
    if (s.empty()) return fail_message("Backpack stream symbol must not be empty.");
    const bool chars = std::all_of(s.begin(), s.end(), [](char c) { return alnum(c) || c == '_' || c == '.'; });
    if (!chars || s.front() == '.' || s.back() == '.' || s.find('_') == std::string_view::npos) {
        return fail_message(fill("unsupported Backpack stream symbol: {}", s));
    }
    return text::ascii_upper(s);
}

Result<std::string> validate_depth_speed(std::string_view speed) {
    const std::string_view s = text::trim(speed);
    if (!one_of(s, kDepthSpeeds)) return fail_message(fill("unsupported Backpack depth speed: {}", s));
    return std::string(s);
}

Result<std::string> validate_kline_interval(std::string_view interval) {
    const std::string_view s = text::trim(interval);
    if (!one_of(s, kKlineIntervals)) return fail_message(fill("unsupported Backpack K-line interval: {}", s));
    return std::string(s);
}

// The first rule that applies decides:
//   account.balanceUpdate                      as it is
//   account.<stream>[.<symbol>]                orderUpdate, positionUpdate, rfqUpdate, rfq
//   kline.<interval>.<symbol>
//   depth.<speed>.<symbol> | depth.<symbol>    speeds 200ms, 600ms, 1000ms
//   stockPrice.<ticker>                        a bare ticker, not mapped
//   <stream>.<symbol>                          bookTicker, externalTicker, liquidation,
//                                              markPrice, ticker, openInterest, trade
Result<std::string> normalize_stream(std::string_view stream) {
    const std::string_view s = text::trim(stream);
    if (s == "account.balanceUpdate") return std::string(s);
    if (s.empty()) return fail_message("Backpack WebSocket stream must not be empty.");
    for (std::string_view account : kAccountStreams) {
        if (s == account) return std::string(s);
        if (s.size() > account.size() && s.starts_with(account) && s[account.size()] == '.') {
            return joined(account, s.substr(account.size() + 1));
        }
    }
    if (s.starts_with("kline.")) {
        const std::string_view rest = s.substr(6);
        const std::size_t dot = rest.find('.');
        if (dot == std::string_view::npos) return fail(unsupported_stream(s));
        VORN_TRY(interval, validate_kline_interval(rest.substr(0, dot)));
        VORN_TRY(symbol, stream_symbol(rest.substr(dot + 1)));
        return concat("kline.", interval, ".", symbol);
    }
    if (s.starts_with("depth.")) {
        const std::string_view rest = s.substr(6);
        const std::size_t dot = rest.find('.');
        if (dot != std::string_view::npos) {
            const std::string_view head = rest.substr(0, dot);
            if (one_of(head, kDepthSpeeds)) {
                VORN_TRY(symbol, stream_symbol(rest.substr(dot + 1)));
                return concat("depth.", head, ".", symbol);
            }
            const bool digits_ms = head.size() > 2 && head.ends_with("ms") &&
                                   std::all_of(head.begin(), head.end() - 2,
                                               [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
            if (digits_ms) return fail_message(fill("unsupported Backpack depth speed: {}", head));
        }
        return joined("depth", rest);
    }
    if (s.starts_with("stockPrice.")) {
        const std::string ticker = text::ascii_upper(text::trim(s.substr(11)));
        const bool ok = !ticker.empty() && ticker.front() != '.' && ticker.back() != '.' && !ticker.ends_with(".US") &&
                        std::all_of(ticker.begin(), ticker.end(), [](char c) { return alnum(c) || c == '.'; });
        if (!ok) {
            return fail_message(fill("unsupported Backpack stock ticker: {} (use a bare ticker such as AAPL)", ticker));
        }
        return concat("stockPrice.", ticker);
    }
    for (std::string_view name : kSymbolStreams) {
        if (s.size() > name.size() && s.starts_with(name) && s[name.size()] == '.') {
            return joined(name, s.substr(name.size() + 1));
        }
    }
    return fail(unsupported_stream(s));
}

Result<json::Value> subscription_payload(std::string_view method, const std::vector<std::string>& streams,
                                         const std::optional<std::array<std::string, 4>>& signature) {
    if (method != "SUBSCRIBE" && method != "UNSUBSCRIBE") {
        return fail_message(fill("unsupported Backpack WebSocket method: {}", method));
    }
    json::Array params;
    params.reserve(streams.size());
    for (const auto& stream : streams) {
        VORN_TRY(normal, normalize_stream(stream));
        params.emplace_back(std::move(normal));
    }
    if (params.empty()) return fail_message("at least one Backpack WebSocket stream is required.");
    json::Object out;
    out.push_back("method", json::Value(method));
    out.push_back("params", json::Value(std::move(params)));
    if (method == "SUBSCRIBE" && signature) {
        json::Array parts;
        for (const auto& part : *signature) parts.emplace_back(part);
        out.push_back("signature", json::Value(std::move(parts)));
    }
    return json::Value(std::move(out));
}

}  // namespace vorn::exchanges::backpack::websocket
