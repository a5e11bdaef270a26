#include "exchanges/binance/websocket/equity.hpp"

#include "error/text.hpp"
#include "exchanges/binance/params.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::binance::websocket::equity {
namespace {

using text::trim;

enum class Arg { ProductSymbol, Interval, ListenKey };

struct EquityStream {
    std::string_view name;
    // Per argument: required (true) or refused (false), in checking order.
    Arg order[3];
    bool required[3];
    std::string_view suffix;
};

// Which arguments a stream takes and in which order they are checked.
const EquityStream kStreams[] = {
    {"price", {Arg::ProductSymbol, Arg::Interval, Arg::ListenKey}, {false, false, false}, "price"},
    {"calendar", {Arg::ProductSymbol, Arg::Interval, Arg::ListenKey}, {false, false, false}, "calendar"},
    {"quote", {Arg::Interval, Arg::ListenKey, Arg::ProductSymbol}, {false, false, true}, "@quote"},
    {"kline", {Arg::ListenKey, Arg::Interval, Arg::ProductSymbol}, {false, true, true}, "@kline_"},
    {"klines", {Arg::ListenKey, Arg::Interval, Arg::ProductSymbol}, {false, true, true}, "@kline_"},
    {"tradability", {Arg::Interval, Arg::ListenKey, Arg::ProductSymbol}, {false, false, true}, "@tradability"},
    {"tradingStatus", {Arg::Interval, Arg::ListenKey, Arg::ProductSymbol}, {false, false, true}, "@tradingStatus"},
    {"trading_status", {Arg::Interval, Arg::ListenKey, Arg::ProductSymbol}, {false, false, true}, "@tradingStatus"},
    {"orderReport", {Arg::ProductSymbol, Arg::Interval, Arg::ListenKey}, {false, false, true}, "@orderReport"},
    {"order_report", {Arg::ProductSymbol, Arg::Interval, Arg::ListenKey}, {false, false, true}, "@orderReport"},
};

const char* arg_name(Arg a) noexcept {
    switch (a) {
        case Arg::ProductSymbol: return "product_symbol";
        case Arg::Interval: return "interval";
        case Arg::ListenKey: return "listen_key";
    }
    return "";
}

}  // namespace

Result<std::string> validate_component(std::string_view value, std::string_view name) {
    auto t = trim(value);
    bool ok = !t.empty();
    for (char c : t) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && c != '-' && c != '.' && c != '_') ok = false;
    }
    if (!ok) {
        // A listen key is a credential: the text says what is wrong without it.
        if (name == "listen_key")
            return fail_message(concat("invalid Binance Equity WebSocket ", name,
                                       ": expected one or more letters, digits, \"-\", \".\" or \"_\""));
        return fail_message(concat("invalid Binance Equity WebSocket ", name, ": ", t));
    }
    return std::string(t);
}

Result<std::string> equity_symbol(std::string_view product_symbol) {
    if (product_symbol.find('-') != std::string_view::npos && !product_symbol.ends_with("-EQUITY"))
        return fail_message(concat("Binance Equity WebSocket requires an Equity product symbol: ", product_symbol));
    return validate_component(params::exchange_symbol_fallback(product_symbol), "product_symbol");
}

Result<BinanceEquityWebSocket> BinanceEquityWebSocket::create(std::string_view stream,
                                                             std::optional<std::string> product_symbol,
                                                             std::optional<std::string> interval,
                                                             std::optional<std::string> listen_key,
                                                             Duration timeout) {
    return with_base_url(stream, std::move(product_symbol), std::move(interval), std::move(listen_key), timeout,
                         kDefaultBaseUrl);
}

Result<BinanceEquityWebSocket> BinanceEquityWebSocket::with_base_url(std::string_view stream,
                                                                    std::optional<std::string> product_symbol,
                                                                    std::optional<std::string> interval,
                                                                    std::optional<std::string> listen_key,
                                                                    Duration timeout, std::string_view base_url) {
    auto base = trim(base_url);
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    if (base.empty()) return fail_message("Binance Equity WebSocket base URL must not be empty.");

    const EquityStream* spec = nullptr;
    for (const auto& s : kStreams)
        if (s.name == stream) spec = &s;
    if (!spec) return fail_message(concat("unsupported Binance Equity WebSocket stream: ", stream));

    std::string symbol, ivl, key;
    for (int i = 0; i < 3; ++i) {
        const Arg a = spec->order[i];
        const std::optional<std::string>& value =
            a == Arg::ProductSymbol ? product_symbol : (a == Arg::Interval ? interval : listen_key);
        if (!spec->required[i]) {
            if (value)
                return fail_message(
                    concat("Binance Equity ", stream, " stream does not accept ", arg_name(a), "."));
            continue;
        }
        if (!value) return fail_message(concat("Binance Equity ", arg_name(a), " is required."));
        if (a == Arg::ProductSymbol) {
            VORN_TRY(v, equity_symbol(*value));
            symbol = std::move(v);
        } else {
            VORN_TRY(v, validate_component(*value, arg_name(a)));
            (a == Arg::Interval ? ivl : key) = std::move(v);
        }
    }

    std::string path;
    if (!key.empty()) path = key + std::string(spec->suffix);
    else if (!symbol.empty()) path = symbol + std::string(spec->suffix) + ivl;
    else path = std::string(spec->suffix);

    VORN_TRY(config, ws::connection::WebSocketConfig::create(concat(base, "/ws/", path), timeout));
    return BinanceEquityWebSocket(ws::connection::WebSocketConnection(std::move(config)));
}

}  // namespace vorn::exchanges::binance::websocket::equity
