#include "exchanges/binance/websocket/private.hpp"

#include <array>

#include "error/text.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::binance::websocket::private_stream {
namespace {

using boost::asio::awaitable;

struct Profile {
    std::string_view name;
    const char* base_url;
    // create, keep alive, close; empty for the client's own futures operations.
    std::array<const char*, 3> operations;
};

constexpr std::array<Profile, 5> kProfiles = {{
    // https://developers.binance.info/docs/derivatives/usds-margined-futures/websocket-market-streams
    {"futures", "wss://fstream.binance.com/private", {"", "", ""}},
    // https://github.com/binance/binance-connector-dotnet (BinanceUrls.DerivativesTradingOptionsWebSocketStreamsProdUrl)
    {"options", "wss://fstream.binance.com/private",
     {"create_options_listen_key", "keep_alive_options_listen_key", "close_options_listen_key"}},
    // https://developers.binance.com/docs/margin_trading/risk-data-stream
    {"margin_risk", "wss://margin-stream.binance.com",
     {"create_margin_listen_key", "keep_alive_margin_listen_key", "close_margin_listen_key"}},
    // https://developers.binance.me/docs/derivatives/coin-margined-futures/websocket-market-streams
    {"coin_futures", "wss://dstream.binance.com",
     {"create_coin_futures_listen_key", "keep_alive_coin_futures_listen_key", "close_coin_futures_listen_key"}},
    // https://developers.binance.com/docs/derivatives/portfolio-margin/user-data-streams
    {"portfolio_margin", "wss://fstream.binance.com/pm",
     {"create_pm_listen_key", "keep_alive_pm_listen_key", "close_pm_listen_key"}},
}};

const Profile* find_profile(std::string_view name) noexcept {
    for (const auto& p : kProfiles)
        if (p.name == name) return &p;
    return nullptr;
}

using text::trim;

enum Operation { Create = 0, KeepAlive = 1, CloseKey = 2 };

}  // namespace

const char* default_base_url(std::string_view profile) noexcept {
    const Profile* p = find_profile(profile);
    return p ? p->base_url : nullptr;
}

Result<std::string> normalize_base_url(std::string_view url) {
    auto t = trim(url);
    while (!t.empty() && t.back() == '/') t.remove_suffix(1);
    if (t.empty()) return fail_message("Binance private WebSocket base URL must not be empty.");
    return std::string(t);
}

std::string private_stream_url(std::string_view base, std::string_view key) {
    auto t = trim(base);
    while (!t.empty() && t.back() == '/') t.remove_suffix(1);
    return concat(t, "/ws/", key);
}

Result<std::string> extract_listen_key(const json::Value& data) {
    const json::Value* key = data.get("listenKey");
    if (key && key->is_string() && !trim(key->as_string()).empty()) return key->as_string();
    return fail(VornError::decode(concat("Binance listen key response did not include listenKey: ", data.dump())));
}

Result<std::string> validate_listen_key(std::string_view key) {
    auto t = trim(key);
    if (t.empty()) return fail_message("Binance listen key must not be empty.");
    for (char c : t) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && c != '-' && c != '_') return fail_message("Binance listen key must not contain path separators.");
    }
    return std::string(t);
}

Result<BinancePrivateWebSocket> BinancePrivateWebSocket::with_profile(BinanceClient client, std::string_view profile,
                                                                     std::optional<std::string> base_url,
                                                                     Duration timeout) {
    const Profile* p = find_profile(profile);
    if (!p) return fail_message(concat("unsupported Binance private stream profile: ", profile));
    VORN_TRY(base, normalize_base_url(base_url ? std::string_view(*base_url) : std::string_view(p->base_url)));
    return BinancePrivateWebSocket(std::move(client), std::move(base), std::string(profile), timeout);
}

awaitable<Result<ValidatedResponse>> BinancePrivateWebSocket::listen_key_operation(int which) {
    const Profile* p = find_profile(profile_);
    if (profile_ == "futures") {
        if (which == Create) co_return co_await client_.create_futures_listen_key();
        if (which == KeepAlive) co_return co_await client_.keep_alive_futures_listen_key();
        co_return co_await client_.close_futures_listen_key();
    }
    // Only the margin keep-alive names the key; every other call carries none.
    Params params;
    if (which == KeepAlive && profile_ == "margin_risk") params.emplace_back("listenKey", listen_key_.value_or(""));
    co_return co_await client_.private_request(p->operations[static_cast<std::size_t>(which)], std::move(params));
}

awaitable<Result<std::string>> BinancePrivateWebSocket::connect() {
    if (is_connected()) {
        if (!listen_key_) co_return fail(VornError::runtime("missing Binance listen key."));
        co_return *listen_key_;
    }
    auto created = co_await listen_key_operation(Create);
    if (!created) co_return fail(created.error());
    auto extracted = extract_listen_key(created->data);
    if (!extracted) co_return fail(extracted.error());
    auto key = validate_listen_key(*extracted);
    if (!key) co_return fail(key.error());
    auto config = ws::connection::WebSocketConfig::create(private_stream_url(base_url_, *key), timeout_);
    if (!config) co_return fail(config.error());
    ws::connection::WebSocketConnection connection(std::move(*config));
    auto opened = co_await connection.connect_with_headers({});
    if (!opened) co_return fail(opened.error());
    listen_key_ = std::move(*key);
    use(std::move(connection));
    co_return std::move(*extracted);
}

awaitable<Status> BinancePrivateWebSocket::keep_alive() {
    if (!listen_key_) co_return fail_message("Binance listen key is not available; call connect first.");
    auto r = co_await listen_key_operation(KeepAlive);
    if (!r) co_return fail(r.error());
    co_return Status{};
}

awaitable<Status> BinancePrivateWebSocket::close_listen_key() {
    if (!listen_key_) co_return Status{};
    auto r = co_await listen_key_operation(CloseKey);
    if (!r) co_return fail(r.error());
    listen_key_.reset();
    co_return Status{};
}

awaitable<Status> BinancePrivateWebSocket::close() {
    Status closed;
    if (has_connection()) {
        closed = co_await Stream::close();
        drop_connection();
    }
    auto key_closed = co_await close_listen_key();
    if (!closed) co_return closed;
    co_return key_closed;
}

}  // namespace vorn::exchanges::binance::websocket::private_stream
