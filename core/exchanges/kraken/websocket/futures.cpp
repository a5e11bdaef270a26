#include "exchanges/kraken/websocket/futures.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>

#include "crypto/crypto.hpp"
#include "encoding/encoding.hpp"
#include "error/text.hpp"
#include "json/value.hpp"
#include "text/text.hpp"
#include "time/time.hpp"

namespace vorn::exchanges::kraken::websocket::futures {

namespace asio = boost::asio;

namespace {

enum class Feed : std::uint8_t { Market, Heartbeat, Fills, Account, Unknown };

Feed classify(std::string_view feed) {
    if (feed == "book" || feed == "trade" || feed == "ticker" || feed == "ticker_lite") return Feed::Market;
    if (feed == "heartbeat") return Feed::Heartbeat;
    if (feed == "fills") return Feed::Fills;
    if (feed == "balances" || feed == "open_orders" || feed == "open_orders_verbose" || feed == "account_log" ||
        feed == "notifications" || feed == "open_position") {
        return Feed::Account;
    }
    return Feed::Unknown;
}

bool native_id(std::string_view id) {
    if (id.size() < 3) return false;
    const std::string_view prefix = id.substr(0, 3);
    if (prefix != "PF_" && prefix != "PI_" && prefix != "FI_" && prefix != "FF_") return false;
    return std::all_of(id.begin(), id.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; });
}

}  // namespace

VornError invalid(std::string_view detail) { return VornError::message(fill("Kraken futures WebSocket: {}", detail)); }

Result<std::string> normalize_product(std::string_view product) {
    std::string id(product);
    const std::size_t first = product.find('-');
    const std::size_t second = first == std::string_view::npos ? first : product.find('-', first + 1);
    if (second != std::string_view::npos && product.find('-', second + 1) == std::string_view::npos &&
        product.substr(second + 1) == "SWAP") {
        std::string_view base = product.substr(0, first);
        if (base == "BTC") base = "XBT";
        id = concat("PF_", base, product.substr(first + 1, second - first - 1));
    }
    if (!native_id(id)) return fail(invalid("use a native derivatives symbol or BASE-QUOTE-SWAP"));
    return id;
}

Result<std::string> sign_challenge(const std::vector<std::uint8_t>& secret, std::string_view challenge) {
    const auto digest = crypto::sha256(crypto::as_bytes(challenge));
    return crypto::hmac_sha512_base64(secret, crypto::Bytes(digest.data(), digest.size()));
}

Result<KrakenFuturesWebSocket> KrakenFuturesWebSocket::create(Duration timeout) {
    return with_url(std::string(kFuturesUrl), timeout);
}

Result<KrakenFuturesWebSocket> KrakenFuturesWebSocket::with_url(std::string url, Duration timeout) {
    VORN_TRY(config, ws::connection::WebSocketConfig::create(std::move(url), timeout));
    return KrakenFuturesWebSocket(std::move(config), timeout);
}

Result<KrakenFuturesWebSocket> KrakenFuturesWebSocket::with_credentials(std::string api_key,
                                                                        std::string_view api_secret) && {
    if (text::blank(api_key)) return fail(invalid("API key is empty"));
    auto secret = encoding::base64_decode(api_secret, encoding::Base64Alphabet::Standard,
                                          encoding::Base64Padding::Required, encoding::Base64Text::Secret);
    if (!secret) return fail(invalid("API secret must be Base64"));
    if (secret->empty()) return fail(invalid("API secret is empty"));
    credentials_ = Credentials{std::move(api_key), std::move(*secret)};
    return std::move(*this);
}

asio::awaitable<Result<Challenge>> KrakenFuturesWebSocket::challenge_exchange() {
    json::Object request;
    request.push_back("event", json::Value("challenge"));
    request.push_back("api_key", json::Value(credentials_->api_key));
    const json::Value message(std::move(request));
    VORN_CO_TRY_VOID(co_await connection().send_json(message));
    for (;;) {
        VORN_CO_TRY(frame, co_await connection().recv_bytes());
        auto parsed = json::parse(frame);
        if (!parsed) co_return fail(std::move(parsed.error()));
        const json::Value* event = parsed->get("event");
        const std::string* name = event ? event->if_string() : nullptr;
        if (name && *name == "challenge") {
            const json::Value* text = parsed->get("message");
            if (!text || !text->is_string() || text->as_string().empty()) co_return fail(invalid("empty challenge"));
            VORN_CO_TRY(signature, sign_challenge(credentials_->secret, text->as_string()));
            co_return Challenge{text->as_string(), std::move(signature)};
        }
        if (name && *name == "error") co_return fail(invalid("challenge request rejected"));
        if (pending_.size() >= kMaxPendingFrames) co_return fail(invalid("too many messages before challenge"));
        pending_.push_back(std::move(frame));
    }
}

asio::awaitable<Status> KrakenFuturesWebSocket::connect() {
    challenge_.reset();
    pending_.clear();
    VORN_CO_TRY_VOID(co_await Stream::connect());
    if (!credentials_) co_return Status{};

    // The whole exchange is bounded by the time-out from its start.
    auto executor = co_await asio::this_coro::executor;
    asio::steady_timer timer(executor, time::deadline_after(timeout_));
    auto [order, timer_ec, exchange_error, exchanged] =
        co_await asio::experimental::make_parallel_group(timer.async_wait(asio::deferred),
                                                         asio::co_spawn(executor, challenge_exchange(), asio::deferred))
            .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
    Result<Challenge> outcome = fail(invalid("challenge timed out"));
    if (order[0] == 1 && !exchange_error) outcome = std::move(exchanged);
    if (!outcome) {
        co_await connection().close();
        pending_.clear();
        co_return fail(std::move(outcome.error()));
    }
    challenge_ = std::move(*outcome);
    co_return Status{};
}

asio::awaitable<Status> KrakenFuturesWebSocket::close() {
    challenge_.reset();
    pending_.clear();
    return Stream::close();
}

asio::awaitable<Status> KrakenFuturesWebSocket::subscription(bool subscribe, std::string feed,
                                                             std::optional<std::vector<std::string>> product_ids) {
    const Feed kind = classify(feed);
    if (kind == Feed::Unknown) co_return fail(invalid("unsupported feed"));
    if ((kind == Feed::Heartbeat || kind == Feed::Account) && product_ids) {
        co_return fail(invalid("this feed does not accept product_ids"));
    }
    json::Object message;
    message.push_back("event", json::Value(subscribe ? "subscribe" : "unsubscribe"));
    message.push_back("feed", json::Value(feed));
    if (!product_ids) {
        if (kind == Feed::Market) co_return fail(invalid("public market feed requires product_ids"));
    } else {
        if (product_ids->empty()) co_return fail(invalid("product_ids cannot be empty"));
        json::Array ids;
        for (const auto& p : *product_ids) {
            VORN_CO_TRY(id, normalize_product(p));
            ids.emplace_back(std::move(id));
        }
        message.push_back("product_ids", json::Value(std::move(ids)));
    }
    if (kind == Feed::Fills || kind == Feed::Account) {
        if (!credentials_) co_return fail(invalid("private feed requires credentials"));
        if (!challenge_) co_return fail(invalid("connect before subscribing to private feeds"));
        message.push_back("api_key", json::Value(credentials_->api_key));
        message.push_back("original_challenge", json::Value(challenge_->original));
        message.push_back("signed_challenge", json::Value(challenge_->signed_challenge));
    }
    const json::Value value(std::move(message));
    co_return co_await connection().send_json(value);
}

asio::awaitable<Status> KrakenFuturesWebSocket::ping() { return connection().send_ping(std::string()); }

asio::awaitable<Result<std::string>> KrakenFuturesWebSocket::recv() {
    if (!pending_.empty()) {
        std::string frame = std::move(pending_.front());
        pending_.pop_front();
        co_return frame;
    }
    co_return co_await Stream::recv();
}

std::optional<std::string> KrakenFuturesWebSocket::try_recv() {
    if (!pending_.empty()) {
        std::string frame = std::move(pending_.front());
        pending_.pop_front();
        return frame;
    }
    return Stream::try_recv();
}

asio::awaitable<Status> KrakenFuturesWebSocket::wait_message() {
    if (!pending_.empty()) co_return Status{};
    co_return co_await Stream::wait_message();
}

}  // namespace vorn::exchanges::kraken::websocket::futures
