#include "exchanges/mexc/websocket/futures.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "crypto/crypto.hpp"
#include "kit/exchange_http_client.hpp"
#include "exchanges/mexc/params.hpp"
#include "text/text.hpp"
#include "time/time.hpp"

namespace vorn::exchanges::mexc::websocket::futures {

namespace asio = boost::asio;

namespace {

using params::invalid;

constexpr std::array<std::string_view, 11> kChannels{"deal",       "depth",       "depth.step",   "kline",
                                                     "ticker",     "tickers",     "fair.price",   "index.price",
                                                     "funding.rate", "contract", "event.contract"};
constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kIntervals{{
    {"1m", "Min1"},   {"Min1", "Min1"},   {"5m", "Min5"},   {"Min5", "Min5"},     {"15m", "Min15"},
    {"Min15", "Min15"}, {"30m", "Min30"}, {"Min30", "Min30"}, {"1h", "Min60"},    {"Min60", "Min60"},
    {"4h", "Hour4"},  {"Hour4", "Hour4"}, {"8h", "Hour8"},  {"Hour8", "Hour8"},   {"1d", "Day1"},
    {"Day1", "Day1"}, {"1w", "Week1"},    {"Week1", "Week1"}, {"1M", "Month1"},  {"Month1", "Month1"}}};
constexpr std::array<std::string_view, 9> kFilters{"order",      "order.deal",     "position",
                                                   "plan.order", "stop.order",     "stop.planorder",
                                                   "risk.limit", "adl.level",      "asset"};

bool positive_number(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && ptr == text.data() + text.size() && std::isfinite(value) &&
           value > 0;
}

}  // namespace

Result<std::string> normalize_symbol(std::string_view symbol) {
    std::string out(symbol);
    if (out.size() > 4 && out.ends_with("-SWAP")) {
        while (out.ends_with("-SWAP")) out.resize(out.size() - 5);
        for (char& c : out) {
            if (c == '-') c = '_';
        }
    }
    bool ok = out.find('_') != std::string::npos;
    for (char c : out) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) ok = false;
    }
    if (!ok) return fail(invalid("expected contract symbol or canonical SWAP symbol"));
    return out;
}

Result<std::string> login_signature(std::string_view api_key, std::string_view api_secret, std::string_view req_time) {
    const std::string text = std::string(api_key) + std::string(req_time);
    return crypto::hmac_sha256_hex(crypto::as_bytes(api_secret), crypto::as_bytes(text));
}

Result<MexcFuturesWebSocket> MexcFuturesWebSocket::create(Duration timeout) {
    return with_url(std::string(kDefaultFuturesWsUrl), timeout);
}

Result<MexcFuturesWebSocket> MexcFuturesWebSocket::with_url(std::string url, Duration timeout) {
    VORN_TRY(config, ws::connection::WebSocketConfig::create(std::move(url), timeout));
    return MexcFuturesWebSocket(std::move(config), timeout);
}

Result<MexcFuturesWebSocket> MexcFuturesWebSocket::with_credentials(std::string api_key, std::string api_secret) && {
    if (text::blank(api_key) || text::blank(api_secret)) {
        return fail(invalid("API key and secret must not be empty"));
    }
    credentials_.emplace(std::move(api_key), std::move(api_secret));
    return std::move(*this);
}

asio::awaitable<Status> MexcFuturesWebSocket::wait_for_login() {
    for (;;) {
        VORN_CO_TRY(frame, co_await connection().recv_bytes());
        auto parsed = json::parse(frame);
        if (!parsed) co_return fail(std::move(parsed.error()));
        const json::Value* channel = parsed->get("channel");
        const std::string* name = channel ? channel->if_string() : nullptr;
        const json::Value* data = parsed->get("data");
        const std::string* data_text = data ? data->if_string() : nullptr;
        if (name && *name == "rs.login" && data_text && *data_text == "success") co_return Status{};
        if (name && (*name == "rs.error" || *name == "rs.login")) co_return fail(invalid("futures WebSocket login rejected"));
        if (pending_.size() >= kMaxPendingEvents) co_return fail(invalid("too many events before login acknowledgement"));
        pending_.push_back(std::move(frame));
    }
}

asio::awaitable<Status> MexcFuturesWebSocket::connect() {
    logged_in_ = false;
    pending_.clear();
    VORN_CO_TRY_VOID(co_await Stream::connect());
    if (!credentials_) co_return Status{};
    VORN_CO_TRY(now, exchange::unix_timestamp_ms());
    const std::string req_time = std::to_string(now);
    VORN_CO_TRY(signature, login_signature(credentials_->first, credentials_->second, req_time));
    json::Object param;
    param.push_back("apiKey", json::Value(credentials_->first));
    param.push_back("reqTime", json::Value(req_time));
    param.push_back("signature", json::Value(std::move(signature)));
    json::Object login;
    login.push_back("method", json::Value("login"));
    login.push_back("subscribe", json::Value(true));
    login.push_back("param", json::Value(std::move(param)));
    VORN_CO_TRY_VOID(co_await connection().send_json(json::Value(std::move(login))));

    // The whole wait is bounded by the time-out from its start.
    auto executor = co_await asio::this_coro::executor;
    asio::steady_timer timer(executor, time::deadline_after(timeout_));
    auto [order, timer_ec, wait_error, waited] =
        co_await asio::experimental::make_parallel_group(timer.async_wait(asio::deferred),
                                                         asio::co_spawn(executor, wait_for_login(), asio::deferred))
            .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
    Status outcome = fail(invalid("futures WebSocket login timed out"));
    if (order[0] == 1 && !wait_error) outcome = std::move(waited);
    if (!outcome) {
        co_await connection().close();
        co_return fail(std::move(outcome.error()));
    }
    logged_in_ = true;
    co_return Status{};
}

asio::awaitable<Status> MexcFuturesWebSocket::close() {
    logged_in_ = false;
    pending_.clear();
    return Stream::close();
}

asio::awaitable<Status> MexcFuturesWebSocket::subscription(bool subscribe, std::string channel,
                                                           std::optional<std::string> symbol,
                                                           std::optional<std::string> interval,
                                                           std::optional<std::string> step) {
    if (std::find(kChannels.begin(), kChannels.end(), channel) == kChannels.end()) {
        co_return fail(invalid("unsupported futures channel"));
    }
    const bool no_symbol = channel == "tickers" || channel == "contract" || channel == "event.contract";
    json::Object param;
    if (no_symbol) {
        if (symbol) co_return fail(invalid("this channel does not accept a symbol"));
    } else {
        if (!symbol) co_return fail(invalid("symbol is required"));
        VORN_CO_TRY(normalized, normalize_symbol(*symbol));
        param.push_back("symbol", json::Value(std::move(normalized)));
    }
    if (channel == "kline") {
        if (interval) {
            auto it = std::find_if(kIntervals.begin(), kIntervals.end(), [&](const auto& p) { return p.first == *interval; });
            if (it == kIntervals.end()) co_return fail(invalid("unsupported kline interval"));
            param.push_back("interval", json::Value(it->second));
        } else if (subscribe) {
            co_return fail(invalid("kline subscription requires interval"));
        }
    } else if (interval) {
        co_return fail(invalid("interval is only valid for kline"));
    }
    if (channel == "depth.step") {
        if (!step) co_return fail(invalid("depth.step requires step"));
        if (!positive_number(*step)) co_return fail(invalid("step must be positive"));
        param.push_back("step", json::Value(*step));
    } else if (step) {
        co_return fail(invalid("step is only valid for depth.step"));
    }
    json::Object message;
    message.push_back("method", json::Value(std::string(subscribe ? "sub." : "unsub.") + channel));
    if (channel != "contract" && channel != "event.contract") {
        message.push_back("param", json::Value(std::move(param)));
        message.push_back("gzip", json::Value(false));
    }
    co_return co_await connection().send_json(json::Value(std::move(message)));
}

asio::awaitable<Status> MexcFuturesWebSocket::set_private_filters(json::Value filters) {
    if (!logged_in_) co_return fail(invalid("private filters require successful login"));
    json::Array* list = filters.if_array();
    if (!list) co_return fail(invalid("filters must be an array"));
    for (auto& element : *list) {
        json::Object* filter = element.if_object();
        if (!filter) co_return fail(invalid("filter must be an object"));
        for (std::size_t k = 0; k < filter->size(); ++k) {
            if (filter->key(k) != "filter" && filter->key(k) != "rules") co_return fail(invalid("unsupported filter field"));
        }
        const json::Value* name_value = filter->find("filter");
        const std::string* name = name_value ? name_value->if_string() : nullptr;
        if (!name) co_return fail(invalid("filter name required"));
        if (std::find(kFilters.begin(), kFilters.end(), *name) == kFilters.end()) {
            co_return fail(invalid("unsupported private filter"));
        }
        json::Value* rules = filter->find("rules");
        if (!rules) continue;
        json::Array* symbols = rules->if_array();
        if (!symbols) co_return fail(invalid("rules must be a symbol array"));
        if (*name == "asset" || *name == "adl.level") {
            if (!symbols->empty()) co_return fail(invalid("asset and adl.level cannot be filtered by symbol"));
            continue;
        }
        for (auto& symbol : *symbols) {
            const std::string* text = symbol.if_string();
            if (!text) co_return fail(invalid("symbol must be a string"));
            VORN_CO_TRY(normalized, normalize_symbol(*text));
            symbol = json::Value(std::move(normalized));
        }
    }
    json::Object param;
    param.push_back("filters", std::move(filters));
    json::Object message;
    message.push_back("method", json::Value("personal.filter"));
    message.push_back("param", json::Value(std::move(param)));
    co_return co_await connection().send_json(json::Value(std::move(message)));
}

asio::awaitable<Status> MexcFuturesWebSocket::ping() {
    json::Object message;
    message.push_back("method", json::Value("ping"));
    co_return co_await connection().send_json(json::Value(std::move(message)));
}

asio::awaitable<Result<std::string>> MexcFuturesWebSocket::recv() {
    if (!pending_.empty()) {
        std::string frame = std::move(pending_.front());
        pending_.pop_front();
        co_return frame;
    }
    co_return co_await Stream::recv();
}

std::optional<std::string> MexcFuturesWebSocket::try_recv() {
    if (!pending_.empty()) {
        std::string frame = std::move(pending_.front());
        pending_.pop_front();
        return frame;
    }
    return Stream::try_recv();
}

asio::awaitable<Status> MexcFuturesWebSocket::wait_message() {
    if (!pending_.empty()) co_return Status{};
    co_return co_await Stream::wait_message();
}

}  // namespace vorn::exchanges::mexc::websocket::futures
