/*
 * Implements the Aster account stream: listen keys are checked and turned into the stream URL, and
 * the key's life is driven by calls on the held AsterClient. connect creates a key, opens the
 * socket at "<base>/ws/<key>" through connect_with_listen_key, and stores the key only once the
 * socket is up. keep_alive and close_listen_key then act on that stored key. Spot key calls pass
 * the key itself. Key creation on both markets, and the futures keep-alive and close, go through a
 * named request that carries no key. close shuts the socket before the key.
 */
#include "exchanges/aster/websocket/private.hpp"

#include "error/text.hpp"
#include "text/text.hpp"
#include "ws/connection/connection.hpp"

namespace vorn::exchanges::aster::websocket {
namespace {

using text::trim;

std::string trimmed_base(std::string_view base) {
    base = trim(base);
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    return std::string(base);
}

// Builds a request for the named client operation with no parameters of its own and true as the
// third argument. It is used for key creation on both markets as well as for the futures
// keep-alive and close.
ExchangeMethodRequest<AsterClient> futures_key_request(const AsterClient& client, std::string_view name) {
    return ExchangeMethodRequest<AsterClient>(client, std::string(name), true);
}

}  // namespace

// The returned key is the trimmed form, and that form is what connect_with_listen_key puts in the
// URL and stores.
Result<std::string> validate_listen_key(std::string_view listen_key) {
    std::string_view key = trim(listen_key);
    if (key.empty()) return fail_message("Aster listen key must not be empty.");
    if (key.find_first_of("/\\") != std::string_view::npos) {
        return fail_message("Aster listen key must not contain path separators.");
    }
    // Only a whole key of "." or ".." counts as a dot segment; "a..b" passes this check.
    bool delimiter = key == "." || key == "..";
    for (unsigned char c : key) {
        // Bytes at or below 0x20 cover ASCII controls and space. Bytes of multibyte UTF-8 are 0x80
        // or above and pass here, which is why the next loop exists.
        delimiter = delimiter || c == '?' || c == '#' || c == '%' || c <= 0x20 || c == 0x7F;
    }
    // Unicode white space inside the key (the trim took it only from the ends).
    for (std::size_t i = 0; i < key.size() && !delimiter; ++i) {
        // At each offset, trim_start shortens the suffix exactly when a character it treats as
        // white space begins there. The loop stops at the first hit.
        delimiter = text::trim_start(key.substr(i)).size() != key.size() - i;
    }
    if (delimiter) {
        return fail_message("Aster listen key must not contain \"?\", \"#\", \"%\", white space or dot segments.");
    }
    return std::string(key);
}

std::string private_stream_url(std::string_view base, std::string_view listen_key) {
    return concat(trimmed_base(base), "/ws/", listen_key);
}

// A missing, non-string or blank listenKey all fail as a decode error carrying the whole response.
// The text is returned untrimmed; validate_listen_key trims it later.
Result<std::string> extract_listen_key(const json::Value& data) {
    if (const json::Value* key = data.get("listenKey")) {
        if (const std::string* text = key->if_string(); text && !text::blank(*text)) return *text;
    }
    return fail(VornError::decode(fill("Aster listen key response did not include listenKey: {}", data.dump())));
}

Result<AsterPrivateWebSocket> AsterPrivateWebSocket::create(std::optional<std::string> user_address,
                                                            std::string signer_address, std::string private_key,
                                                            AsterMarket market, Duration timeout) {
    // Both REST base URLs are passed whatever the market; only the stream URL depends on it.
    std::string ws(market == AsterMarket::Spot ? kSpotStreamUrl : kFuturesStreamUrl);
    return with_urls(std::move(user_address), std::move(signer_address), std::move(private_key), market, timeout,
                     std::string(kSpotBaseUrl), std::string(kFuturesBaseUrl), std::move(ws));
}

Result<AsterPrivateWebSocket> AsterPrivateWebSocket::with_urls(std::optional<std::string> user_address,
                                                               std::string signer_address, std::string private_key,
                                                               AsterMarket market, Duration timeout,
                                                               std::string spot_base_url, std::string futures_base_url,
                                                               std::string ws_base_url) {
    // All checks run before the client is built. The user address is required and checked only for
    // futures; for spot it may be absent and is passed on unchecked.
    VORN_TRY_VOID(client::validate_wallet_address("signer_address", signer_address));
    if (text::blank(private_key)) return fail_message("Aster private key must not be empty.");
    if (market == AsterMarket::Futures) {
        if (!user_address) return fail_message("Aster user address is required for futures private WebSocket streams.");
        VORN_TRY_VOID(client::validate_wallet_address("user_address", *user_address));
    }
    VORN_TRY(client, AsterClient::with_base_urls(std::move(user_address), std::move(signer_address),
                                                 std::move(private_key), timeout, std::move(spot_base_url),
                                                 std::move(futures_base_url)));
    // The socket base is cleaned once here, so every connect builds its URL from an already
    // trimmed value.
    std::string base = trimmed_base(ws_base_url);
    if (base.empty()) return fail_message("Aster private WebSocket base URL must not be empty.");
    return AsterPrivateWebSocket(std::move(client), std::move(base), timeout, market);
}

// The connection is built locally and handed to the stream only after its handshake succeeds. On
// any failure, the existing connection and listen_key_ are left as they were.
boost::asio::awaitable<Status> AsterPrivateWebSocket::connect_with_listen_key(std::string listen_key) {
    VORN_CO_TRY(key, validate_listen_key(listen_key));
    VORN_CO_TRY(config, ws::connection::WebSocketConfig::create(private_stream_url(ws_base_url_, key), timeout_));
    ws::connection::WebSocketConnection connection(std::move(config));
    VORN_CO_TRY_VOID(co_await connection.connect_with_headers({}));
    use(std::move(connection));
    listen_key_ = std::move(key);
    co_return Status{};
}

// For spot, the given key is closed. For futures, the key argument is unused and the named request
// is sent without it.
boost::asio::awaitable<Status> AsterPrivateWebSocket::close_key_at_exchange(std::string key) const {
    if (market_ == AsterMarket::Spot) {
        VORN_CO_TRY_VOID(co_await client_.close_spot_listen_key(std::move(key)).send());
    } else {
        VORN_CO_TRY_VOID(co_await futures_key_request(client_, "close_futures_listen_key").send());
    }
    co_return Status{};
}

// On a live stream no new key is made: the stored key is returned, and a live stream without a
// stored key is an error.
boost::asio::awaitable<Result<std::string>> AsterPrivateWebSocket::connect() {
    if (is_connected()) {
        if (!listen_key_) co_return fail(VornError::runtime("missing Aster listen key."));
        co_return *listen_key_;
    }
    const char* create = market_ == AsterMarket::Spot ? "create_spot_listen_key" : "create_futures_listen_key";
    VORN_CO_TRY(created, co_await futures_key_request(client_, create).send());
    VORN_CO_TRY(key, extract_listen_key(created.data));
    // If opening fails, the freshly created key is closed at the exchange. That close result is
    // discarded so the caller sees the connect error.
    auto connected = co_await connect_with_listen_key(key);
    if (!connected) {
        // The key is ours alone: close it rather than leave it open at the exchange.
        (void)co_await close_key_at_exchange(key);
        co_return fail(std::move(connected.error()));
    }
    co_return key;
}

// Requires a stored key even for futures, although the futures request does not carry it.
boost::asio::awaitable<Status> AsterPrivateWebSocket::keep_alive() {
    if (!listen_key_) co_return fail_message("Aster listen key is not available; call connect first.");
    if (market_ == AsterMarket::Spot) {
        VORN_CO_TRY_VOID(co_await client_.keep_alive_spot_listen_key(*listen_key_).send());
    } else {
        VORN_CO_TRY_VOID(co_await futures_key_request(client_, "keep_alive_futures_listen_key").send());
    }
    co_return Status{};
}

boost::asio::awaitable<Status> AsterPrivateWebSocket::close_listen_key() {
    // A moved-from optional stays engaged, so the reset is what actually empties listen_key_. It
    // is empty before the awaited close, even if that close then fails.
    std::optional<std::string> key = std::move(listen_key_);
    listen_key_.reset();
    if (!key) co_return Status{};
    co_return co_await close_key_at_exchange(std::move(*key));
}

// The key is closed even when the socket close fails. The socket's error is returned first;
// otherwise the key's status is returned.
boost::asio::awaitable<Status> AsterPrivateWebSocket::close() {
    Status closed;
    if (has_connection()) {
        closed = co_await Stream::close();
        drop_connection();
    }
    auto key_closed = co_await close_listen_key();
    if (!closed) co_return closed;
    co_return key_closed;
}

}  // namespace vorn::exchanges::aster::websocket
