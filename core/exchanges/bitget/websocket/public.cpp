#include "exchanges/bitget/websocket/public.hpp"

#include "error/text.hpp"
#include "kit/symbols.hpp"
#include "exchanges/bitget/params.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::bitget::websocket::public_ws {

namespace {

constexpr std::string_view kExchange = "bitget";
constexpr std::string_view kInstTypes[] = {"SPOT", "MARGIN", "USDT-FUTURES", "COIN-FUTURES", "USDC-FUTURES"};
constexpr std::string_view kChannels[] = {"trade",  "books",   "ticker",  "books1",
                                          "books5", "books15", "auction", "index-price"};
constexpr std::string_view kIntervals[] = {"1m",  "5m",  "15m", "30m",   "1H",     "4H",    "6H",    "12H",   "1D",
                                           "3D",  "1W",  "1M",  "6Hutc", "12Hutc", "1Dutc", "3Dutc", "1Wutc", "1Mutc"};
constexpr std::string_view kUtaTopics[] = {"kline", "ticker", "books1", "books5", "books50", "publicTrade"};

bool alnum(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool all_alnum(std::string_view s) noexcept {
    for (char c : s) {
        if (!alnum(c)) return false;
    }
    return true;
}

template <std::size_t N>
bool listed(const std::string_view (&list)[N], std::string_view value) noexcept {
    for (auto v : list) {
        if (v == value) return true;
    }
    return false;
}

}  // namespace

Result<std::string> normalize_inst_type(std::string_view text) {
    std::string t = text::ascii_upper(text::trim(text));
    if (listed(kInstTypes, t)) return t;
    if (t == "MIX" || t == "SWAP" || t == "FUTURES") return std::string("USDT-FUTURES");
    return fail_message(fill("unsupported Bitget WebSocket instrument type: {}", t));
}

Result<std::string> normalize_channel(std::string_view text) {
    const std::string_view t = text::trim(text);
    if (listed(kChannels, t)) return std::string(t);
    if (t.starts_with("candle") && normalize_interval(t.substr(6))) return std::string(t);
    return fail_message(fill("unsupported Bitget WebSocket channel: {}", t));
}

Result<std::string> normalize_interval(std::string_view text) {
    const std::string_view t = text::trim(text);
    if (listed(kIntervals, t)) return std::string(t);
    return fail_message(fill("unsupported Bitget kline interval: {}", t));
}

Result<std::string> normalize_inst_id(std::string_view text) {
    const std::string_view t = text::trim(text);
    if (t.empty()) return fail_message("Bitget instrument ID must not be empty.");
    if (t == "default") return std::string(t);
    if (!all_alnum(t)) return fail_message(fill("unsupported Bitget instrument ID: {}", t));
    return text::ascii_upper(t);
}

Result<std::string> normalize_uta_topic(std::string_view text) {
    const std::string_view t = text::trim(text);
    if (listed(kUtaTopics, t)) return std::string(t);
    return fail_message(fill("unsupported Bitget UTA WebSocket topic: {}", t));
}

Result<std::string> normalize_uta_interval(std::string_view text) {
    const std::string_view t = text::trim(text);
    if (t.empty() || !all_alnum(t)) return fail_message(fill("unsupported Bitget UTA kline interval: {}", t));
    return std::string(t);
}

Result<std::string> orderbook_channel(std::uint32_t depth) {
    switch (depth) {
    case 0:
        return fail_message("Bitget orderbook depth must be greater than zero.");
    case 1:
        return std::string("books1");
    case 5:
        return std::string("books5");
    case 15:
        return std::string("books15");
    default:
        return std::string("books");
    }
}

Result<std::string> uta_orderbook_topic(std::uint32_t depth) {
    switch (depth) {
    case 1:
        return std::string("books1");
    case 5:
        return std::string("books5");
    case 50:
        return std::string("books50");
    default:
        return fail_message(fill("Bitget UTA orderbook depth must be 1, 5 or 50, got {}.", std::to_string(depth)));
    }
}

Result<BitgetWebSocketArg> BitgetWebSocketArg::create(std::string_view inst_type, std::string_view channel,
                                                      std::string_view inst_id) {
    BitgetWebSocketArg arg;
    VORN_TRY(type, normalize_inst_type(inst_type));
    VORN_TRY(name, normalize_channel(channel));
    if (name == "auction" && type != "SPOT") return fail_message("Bitget auction channel only supports SPOT.");
    VORN_TRY(id, normalize_inst_id(inst_id));
    arg.inst_type_ = std::move(type);
    arg.channel_ = std::move(name);
    arg.inst_id_ = std::move(id);
    return arg;
}

Result<BitgetWebSocketArg> BitgetWebSocketArg::uta(std::string_view inst_type, std::string_view topic,
                                                   std::string_view inst_id, std::optional<std::string_view> interval) {
    BitgetWebSocketArg arg;
    VORN_TRY(type, normalize_inst_type(inst_type));
    VORN_TRY(name, normalize_uta_topic(topic));
    if (name == "kline") {
        if (!interval) return fail_message("Bitget UTA kline topic requires an interval.");
        VORN_TRY(normalized, normalize_uta_interval(*interval));
        arg.interval_ = std::move(normalized);
    } else if (interval) {
        return fail_message(fill("Bitget UTA {} topic does not take an interval.", name));
    }
    VORN_TRY(id, normalize_inst_id(inst_id));
    arg.inst_type_ = std::move(type);
    arg.channel_ = std::move(name);
    arg.inst_id_ = std::move(id);
    arg.uta_ = true;
    return arg;
}

json::Value BitgetWebSocketArg::to_json() const {
    json::Object out;
    if (!uta_) {
        out.push_back("instType", json::Value(inst_type_));
        out.push_back("channel", json::Value(channel_));
        out.push_back("instId", json::Value(inst_id_));
        return json::Value(std::move(out));
    }
    out.push_back("instType", json::Value(text::ascii_lower(inst_type_)));
    out.push_back("topic", json::Value(channel_));
    out.push_back("symbol", json::Value(inst_id_));
    if (interval_) out.push_back("interval", json::Value(*interval_));
    return json::Value(std::move(out));
}

Result<json::Value> subscription_payload(std::string_view op, bool uta, const std::vector<BitgetWebSocketArg>& args) {
    json::Array list;
    list.reserve(args.size());
    for (const auto& arg : args) {
        if (arg.is_uta() && !uta) {
            return fail_message("Bitget UTA topic args require the UTA V3 public WebSocket (/v3/ws/public).");
        }
        if (!arg.is_uta() && uta) {
            return fail_message(
                "Bitget UTA V3 public WebSocket requires topic args built with BitgetWebSocketArg::uta.");
        }
        list.push_back(arg.to_json());
    }
    json::Object message;
    message.push_back("op", json::Value(op));
    message.push_back("args", json::Value(std::move(list)));
    return json::Value(std::move(message));
}

bool is_uta_url(std::string_view url) noexcept {
    const std::string_view before_query = url.substr(0, url.find('?'));
    return before_query.ends_with("/v3/ws/public") || before_query.ends_with("/v3/ws/public/sbe");
}

Result<BitgetPublicWebSocket> BitgetPublicWebSocket::with_url(std::string_view inst_type, std::string url,
                                                              Duration timeout) {
    const bool uta = is_uta_url(url);
    VORN_TRY(config, ws::connection::WebSocketConfig::create(std::move(url), timeout));
    VORN_TRY(type, normalize_inst_type(inst_type));
    return BitgetPublicWebSocket(std::move(config), std::move(type), uta);
}

Result<BitgetWebSocketArg> BitgetPublicWebSocket::arg(std::string_view channel, std::string_view product_symbol,
                                                      std::optional<std::string_view> interval) const {
    const bool dashed = product_symbol.find('-') != std::string_view::npos;
    std::string symbol;
    std::string inst_type;
    if (product_table_ && dashed) {
        VORN_TRY(mapped, exchange::table_exchange_symbol(*product_table_, kExchange, product_symbol));
        VORN_TRY(type, product_table_->get_product_field("exchange_type", kExchange, product_symbol, std::nullopt));
        VORN_TRY(normalized, normalize_inst_type(type));
        symbol = std::move(mapped);
        inst_type = std::move(normalized);
    } else {
        symbol = product_table_ ? std::string(product_symbol) : params::exchange_symbol_fallback(product_symbol);
        if (product_symbol.size() >= 5 && product_symbol.ends_with("-SPOT")) {
            inst_type = "SPOT";
        } else if (product_symbol.find("-USDC-") != std::string_view::npos) {
            inst_type = "USDC-FUTURES";
        } else if (product_symbol.find("-USD-") != std::string_view::npos) {
            inst_type = "COIN-FUTURES";
        } else {
            inst_type = default_inst_type_;
        }
    }
    VORN_TRY(inst_id, normalize_inst_id(symbol));
    if (uta_) return BitgetWebSocketArg::uta(inst_type, channel, inst_id, interval);
    return BitgetWebSocketArg::create(inst_type, channel, inst_id);
}

boost::asio::awaitable<Status> BitgetPublicWebSocket::send_subscription(std::string op,
                                                                        std::vector<BitgetWebSocketArg> args) {
    if (args.empty()) co_return fail_message("at least one Bitget WebSocket channel is required.");
    if (op != "subscribe" && op != "unsubscribe") {
        co_return fail_message(fill("unsupported Bitget WebSocket operation: {}", op));
    }
    VORN_CO_TRY(message, subscription_payload(op, uta_, args));
    co_return co_await connection().send_json(message);
}

boost::asio::awaitable<Status> BitgetPublicWebSocket::subscribe_channel(std::string channel,
                                                                        std::string product_symbol) {
    VORN_CO_TRY(a, arg(channel, product_symbol, std::nullopt));
    std::vector<BitgetWebSocketArg> list;
    list.push_back(std::move(a));
    co_return co_await send_subscription("subscribe", std::move(list));
}

boost::asio::awaitable<Status> BitgetPublicWebSocket::unsubscribe(std::string channel, std::string product_symbol) {
    VORN_CO_TRY(a, arg(channel, product_symbol, std::nullopt));
    std::vector<BitgetWebSocketArg> list;
    list.push_back(std::move(a));
    co_return co_await send_subscription("unsubscribe", std::move(list));
}

boost::asio::awaitable<Status> BitgetPublicWebSocket::subscribe_ticker(std::string product_symbol) {
    co_return co_await subscribe_channel("ticker", std::move(product_symbol));
}

boost::asio::awaitable<Status> BitgetPublicWebSocket::subscribe_trades(std::string product_symbol) {
    co_return co_await subscribe_channel(uta_ ? "publicTrade" : "trade", std::move(product_symbol));
}

boost::asio::awaitable<Status> BitgetPublicWebSocket::subscribe_klines(std::string product_symbol,
                                                                       std::string interval) {
    if (uta_) {
        VORN_CO_TRY(a, arg("kline", product_symbol, std::string_view(interval)));
        std::vector<BitgetWebSocketArg> list;
    list.push_back(std::move(a));
    co_return co_await send_subscription("subscribe", std::move(list));
    }
    VORN_CO_TRY(normalized, normalize_interval(interval));
    co_return co_await subscribe_channel("candle" + normalized, std::move(product_symbol));
}

boost::asio::awaitable<Status> BitgetPublicWebSocket::subscribe_orderbook(std::string product_symbol,
                                                                          std::uint32_t depth) {
    VORN_CO_TRY(name, uta_ ? uta_orderbook_topic(depth) : orderbook_channel(depth));
    co_return co_await subscribe_channel(std::move(name), std::move(product_symbol));
}

boost::asio::awaitable<Status> BitgetPublicWebSocket::ping() {
    if (!has_connection()) co_return fail_message(ws::connection::kNotConnected);
    co_return co_await connection().send_text("ping");
}

}  // namespace vorn::exchanges::bitget::websocket::public_ws
