#include "exchanges/binance/websocket/trading.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/channel_error.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/system_executor.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <deque>
#include <mutex>
#include <limits>
#include <vector>

#include "async/async_mutex.hpp"
#include "crypto/crypto.hpp"
#include "encoding/encoding.hpp"
#include "error/text.hpp"
#include "exchanges/binance/params.hpp"
#include "exchanges/binance/websocket/trading_validation.hpp"
#include "text/text.hpp"
#include "time/time.hpp"
#include "http/runtime.hpp"

namespace vorn::exchanges::binance::websocket::api {

namespace asio = boost::asio;
using asio::awaitable;
using boost::system::error_code;
using params::invalid_ws;
using ws::connection::WebSocketConnection;
using async::AsyncLockGuard;
using async::AsyncMutex;
using async::Parked;

namespace {

constexpr std::size_t kCommandCapacity = 64;
// Received frames waiting for recv_bytes: at most this many, and at most
// this many bytes (one message may take up to 64 MiB); past either bound the
// session ends rather than grow without limit.
constexpr std::size_t kFrameCapacity = 1024;
constexpr std::size_t kFrameBytes = std::size_t{64} << 20;
constexpr const char* kRecvTimedOut = "WebSocket receive timed out.";
constexpr const char* kRecvCancelled = "WebSocket operation cancelled.";

constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

using ReplyChannel = asio::experimental::concurrent_channel<void(error_code, Status)>;

// The sending end of a one-shot reply: dropping it unanswered closes the
// channel, which the waiting caller reads as a lost connection.
class ReplySender {
public:
    explicit ReplySender(std::shared_ptr<ReplyChannel> ch) : ch_(std::move(ch)) {}
    ReplySender(ReplySender&& o) noexcept : ch_(std::move(o.ch_)) {}
    ReplySender& operator=(ReplySender&& o) noexcept {
        if (this != &o) {
            drop();
            ch_ = std::move(o.ch_);
        }
        return *this;
    }
    ~ReplySender() { drop(); }

    void send(Status st) {
        if (!ch_) return;
        ch_->try_send(error_code{}, std::move(st));
        ch_.reset();
    }

private:
    void drop() {
        if (ch_) ch_->close();
        ch_.reset();
    }
    std::shared_ptr<ReplyChannel> ch_;
};

struct Command {
    enum class Kind { Send, Close } kind = Kind::Send;
    json::Value value;
    std::shared_ptr<ReplySender> reply;
};

constexpr auto kForever = std::chrono::steady_clock::time_point::max();

awaitable<Status> await_reply(std::shared_ptr<ReplyChannel> ch) {
    auto [ec, st] = co_await ch->async_receive(kTuple);
    if (ec) co_return fail(disconnected());
    co_return st;
}

using text::blank;

}  // namespace

// ---------------------------------------------------------------------------

std::string_view market_name(Market market) noexcept {
    switch (market) {
        case Market::Spot: return "spot";
        case Market::Futures: return "futures";
        case Market::CoinFutures: return "coin_futures";
    }
    return "";
}

std::string_view default_url(Market market) noexcept {
    switch (market) {
        // https://github.com/binance/binance-connector-dotnet (BinanceUrls.SpotWebSocketApiProdUrl)
        case Market::Spot: return "wss://ws-api.binance.com:443/ws-api/v3";
        // https://github.com/binance/binance-connector-dotnet (BinanceUrls.DerivativesTradingUsdsFuturesWebSocketApiProdUrl)
        case Market::Futures: return "wss://ws-fapi.binance.com/ws-fapi/v1";
        // https://github.com/binance/binance-connector-dotnet (BinanceUrls.DerivativesTradingCoinFuturesWebSocketApiProdUrl)
        case Market::CoinFutures: return "wss://ws-dapi.binance.com/ws-dapi/v1";
    }
    return "";
}

VornError disconnected() {
    return VornError::transport("Binance WebSocket API disconnected; reconnect and reconcile orders before retrying");
}

Result<std::string> signature_payload(const json::Object& params) {
    std::vector<std::size_t> order(params.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return params.key(a) < params.key(b); });
    std::string out;
    for (std::size_t i : order) {
        const json::Value& v = params.value(i);
        if (!out.empty()) out += '&';
        out += params.key(i);
        out += '=';
        if (v.is_string()) out += v.as_string();
        else if (v.is_number()) out += v.number_text();
        else if (v.is_bool()) out += v.as_bool() ? "true" : "false";
        else return fail(invalid_ws("signed parameters must be scalar JSON values"));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Session and connection task

// The bounded command queue between callers and the connection task.
// Callers wait for a slot; the task parks while it waits for a frame and is
// woken by each new command.
struct CommandQueue {
    std::mutex mu;
    std::deque<Command> items;
    bool closed = false;
    std::shared_ptr<Parked> task;
    std::deque<std::shared_ptr<Parked>> senders;

    // False when the queue is closed or the wait for a slot was cancelled.
    awaitable<bool> push(Command command) {
        auto ex = co_await asio::this_coro::executor;
        for (;;) {
            std::shared_ptr<Parked> me;
            {
                std::lock_guard g(mu);
                if (closed) co_return false;
                if (items.size() < kCommandCapacity) {
                    items.push_back(std::move(command));
                    if (task) {
                        task->wake();
                        task.reset();
                    }
                    co_return true;
                }
                me = std::make_shared<Parked>(ex);
                senders.push_back(me);
            }
            auto outcome = co_await me->wait(kForever, [&] {
                std::lock_guard g(mu);
                return me->woken;
            });
            if (outcome != Parked::Outcome::Woken) {
                std::lock_guard g(mu);
                senders.erase(std::remove(senders.begin(), senders.end(), me), senders.end());
                if (me->woken && !senders.empty()) {  // pass the slot on
                    senders.front()->wake();
                    senders.pop_front();
                }
                co_return false;
            }
        }
    }

    std::optional<Command> pop() {
        std::lock_guard g(mu);
        if (items.empty()) return std::nullopt;
        Command c = std::move(items.front());
        items.pop_front();
        if (!senders.empty()) {
            senders.front()->wake();
            senders.pop_front();
        }
        return c;
    }

    // Parks the task unless a command is waiting or the queue is closed.
    bool park(const std::shared_ptr<Parked>& me) {
        std::lock_guard g(mu);
        if (!items.empty() || closed) return false;
        task = me;
        return true;
    }
    void unpark() {
        std::lock_guard g(mu);
        task.reset();
    }
    bool is_closed() {
        std::lock_guard g(mu);
        return closed;
    }

    // Refuses further commands and drops the queued ones: their callers read
    // the dropped replies as a lost connection.
    void close() {
        std::deque<Command> dropped;
        std::lock_guard g(mu);
        closed = true;
        dropped.swap(items);
        for (auto& s : senders) s->wake();
        senders.clear();
        if (task) {
            task->wake();
            task.reset();
        }
    }
};

// The sending side shared by the copies of one session; when the last copy
// goes, the queue closes and the task ends.
struct CommandSender {
    explicit CommandSender(std::shared_ptr<CommandQueue> q) : queue(std::move(q)) {}
    CommandSender(const CommandSender&) = delete;
    CommandSender& operator=(const CommandSender&) = delete;
    ~CommandSender() { queue->close(); }

    std::shared_ptr<CommandQueue> queue;
};

// Received messages (or the error that ended the socket) on their way to
// recv_bytes; bounded, and never waited on by the task.
struct FrameQueue {
    std::mutex mu;
    std::deque<Result<std::string>> items;
    std::size_t bytes = 0;  // of the queued frames
    bool ended = false;
    std::shared_ptr<Parked> reader;
    AsyncMutex receiver_lock;

    bool push(Result<std::string> item) {
        std::lock_guard g(mu);
        const std::size_t size = item ? item->size() : 0;
        if (items.size() >= kFrameCapacity || size > kFrameBytes - bytes) return false;
        bytes += size;
        items.push_back(std::move(item));
        wake_reader();
        return true;
    }
    // The first item; `mu` held, the queue not empty.
    Result<std::string> pop() {
        Result<std::string> item = std::move(items.front());
        items.pop_front();
        if (item) bytes -= item->size();
        return item;
    }
    void end() {
        std::lock_guard g(mu);
        ended = true;
        wake_reader();
    }
    void wake_reader() {
        if (reader) {
            reader->wake();
            reader.reset();
        }
    }
};

struct Session {
    std::shared_ptr<CommandSender> commands;
    std::shared_ptr<FrameQueue> frames;
    std::shared_ptr<std::atomic<bool>> alive;
    const unsigned generation = http::fork_generation();
};

struct BinanceWebSocketApi::State {
    AsyncMutex lock;
    std::shared_ptr<Session> session;

    ~State() { own_session(); }

    // The session, unless it was opened before the fork() that made this
    // process: its task and socket live on the parent's runtime, and it is
    // left untouched for good (even its release would reach them).
    const std::shared_ptr<Session>& own_session() noexcept {
        if (session && session->generation != http::fork_generation()) {
            alignas(std::shared_ptr<Session>) unsigned char keep[sizeof(std::shared_ptr<Session>)];
            new (keep) std::shared_ptr<Session>(std::move(session));
            session.reset();
        }
        return session;
    }
};

namespace {

awaitable<void> run(WebSocketConnection connection, std::shared_ptr<CommandQueue> commands,
                    std::shared_ptr<FrameQueue> frames, std::shared_ptr<std::atomic<bool>> alive) {
    auto ex = co_await asio::this_coro::executor;
    bool running = true;
    while (running) {
        // Messages that have already arrived go to the frame queue first,
        // then one command: a steady flow of either cannot hold the other
        // back.
        while (auto message = connection.try_recv_bytes()) {
            if (frames.use_count() == 1 || !frames->push(std::move(*message))) {
                running = false;
                break;
            }
        }
        if (!running) break;
        if (auto cmd = commands->pop()) {
            if (cmd->kind == Command::Kind::Send) {
                auto sent = co_await connection.send_json(cmd->value);
                const bool ok = sent.has_value();
                if (cmd->reply) cmd->reply->send(std::move(sent));
                if (!ok) running = false;
            } else {
                auto closed = co_await connection.close();
                if (cmd->reply) cmd->reply->send(std::move(closed));
                running = false;
            }
            continue;
        }
        auto me = std::make_shared<Parked>(ex);
        if (!commands->park(me)) {
            if (commands->is_closed()) running = false;  // every sender is gone
            continue;
        }
        // The next message, or a new command (which abandons this receive;
        // the connection keeps a message that raced the cancellation).
        auto [order, timer_ec, recv_ex, received] =
            co_await asio::experimental::make_parallel_group(
                me->timer->async_wait(asio::deferred), asio::co_spawn(ex, connection.recv_bytes(), asio::deferred))
                .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
        commands->unpark();
        if (recv_ex) continue;
        if (received) {
            // Queued without waiting: a full queue or a gone reader ends the
            // session rather than stalling the socket.
            if (frames.use_count() == 1 || !frames->push(std::move(received))) running = false;
        } else {
            const std::string& text = received.error().text();
            if (text != kRecvTimedOut && text != kRecvCancelled) {
                frames->push(fail(received.error()));
                running = false;
            }
        }
    }
    alive->store(false);
    co_await connection.close();
    commands->close();
    frames->end();
}

}  // namespace

// ---------------------------------------------------------------------------

BinanceWebSocketApi::BinanceWebSocketApi(ws::connection::WebSocketConfig config, std::optional<ApiSigner> signer,
                                         std::optional<std::string> api_key, Market market)
    : config_(std::move(config)), signer_(std::move(signer)), api_key_(std::move(api_key)),
      state_(std::make_unique<State>()), market_(market) {}

BinanceWebSocketApi::~BinanceWebSocketApi() = default;

Result<std::shared_ptr<BinanceWebSocketApi>> BinanceWebSocketApi::create(Market market,
                                                                        std::optional<std::string> api_key,
                                                                        std::optional<std::string> api_secret,
                                                                        std::optional<std::string> ed25519_seed,
                                                                        Duration timeout) {
    return with_url(market, std::move(api_key), std::move(api_secret), std::move(ed25519_seed), timeout,
                    std::string(default_url(market)));
}

Result<std::shared_ptr<BinanceWebSocketApi>> BinanceWebSocketApi::with_url(Market market,
                                                                          std::optional<std::string> api_key,
                                                                          std::optional<std::string> api_secret,
                                                                          std::optional<std::string> ed25519_seed,
                                                                          Duration timeout, std::string url) {
    if (api_secret && ed25519_seed) return fail(invalid_ws("choose HMAC or Ed25519 credentials"));
    if ((api_key && blank(*api_key)) || (api_secret && api_secret->empty()))
        return fail(invalid_ws("credentials must not be empty"));
    if (!api_key && (api_secret || ed25519_seed))
        return fail(invalid_ws("api_key is required with signing credentials"));
    std::optional<ApiSigner> signer;
    if (ed25519_seed) {
        auto bytes = encoding::hex_decode(*ed25519_seed);
        if (!bytes) return fail(invalid_ws("ed25519_seed must be 64 hexadecimal characters"));
        const bool whole = bytes->size() == 32;
        auto key = crypto::Ed25519Key::from_seed(*bytes);
        crypto::secure_wipe(*bytes);
        if (!whole) return fail(invalid_ws("ed25519_seed must contain exactly 32 bytes"));
        if (!key) return fail(std::move(key.error()));
        signer.emplace(std::move(*key));
    } else if (api_secret) {
        signer.emplace(HmacSecret{std::move(*api_secret)});
    }
    VORN_TRY(config, ws::connection::WebSocketConfig::create(std::move(url), timeout));
    return std::shared_ptr<BinanceWebSocketApi>(
        new BinanceWebSocketApi(std::move(config), std::move(signer), std::move(api_key), market));
}

Result<json::Value> BinanceWebSocketApi::prepare(std::string_view method, json::Value params) const {
    const api_schema::Row* spec = api_schema::schema(market_, method);
    if (!spec) return fail(invalid_ws("unsupported method for this market"));
    json::Object* obj = params.if_object();
    if (!obj) return fail(invalid_ws("params must be a JSON object"));
    if (obj->contains("apiKey") || obj->contains("signature"))
        return fail(invalid_ws("apiKey and signature are managed by the client"));
    VORN_TRY_VOID(api_validation::validate(market_, method, *obj, spec->fields));
    const bool is_ed25519 = signer_ && std::holds_alternative<crypto::Ed25519Key>(*signer_);
    if (method == "session.logon" && !is_ed25519) return fail(invalid_ws("session.logon requires Ed25519 credentials"));
    if (spec->auth != exchange::table::Auth::Public) {
        if (!api_key_) return fail(invalid_ws("api_key is required"));
        obj->push_back("apiKey", json::Value(*api_key_));
    }
    if (spec->is_signed()) {
        if (!obj->contains("timestamp")) {
            const auto since = std::chrono::system_clock::now().time_since_epoch();
            if (since.count() < 0) return fail(invalid_ws("system clock precedes Unix epoch"));
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
            obj->push_back("timestamp", json::Value::from_u64(static_cast<std::uint64_t>(ms)));
        }
        VORN_TRY(payload, signature_payload(*obj));
        if (!signer_) return fail(invalid_ws("signing credentials are required"));
        std::string signature;
        if (const auto* hmac = std::get_if<HmacSecret>(&*signer_)) {
            VORN_TRY(hex, crypto::hmac_sha256_hex(crypto::as_bytes(hmac->secret), crypto::as_bytes(payload)));
            signature = std::move(hex);
        } else {
            VORN_TRY(sig, std::get<crypto::Ed25519Key>(*signer_).sign(payload));
            signature = encoding::base64_standard(sig);
        }
        obj->push_back("signature", json::Value(std::move(signature)));
    }
    std::uint64_t id = next_id_.load();
    do {
        if (id == std::numeric_limits<std::uint64_t>::max()) return fail(invalid_ws("request ID range exhausted"));
    } while (!next_id_.compare_exchange_weak(id, id + 1));
    json::Object frame;
    frame.push_back("id", json::Value::from_u64(id));
    frame.push_back("method", json::Value(method));
    frame.push_back("params", std::move(params));
    return json::Value(std::move(frame));
}

awaitable<Result<std::shared_ptr<Session>>> BinanceWebSocketApi::current() const {
    if (!co_await state_->lock.lock()) co_return fail(disconnected());
    AsyncLockGuard guard(state_->lock);
    if (!state_->own_session()) co_return fail(disconnected());
    co_return state_->session;
}

awaitable<Status> BinanceWebSocketApi::connect() const {
    if (!co_await state_->lock.lock()) co_return fail(disconnected());
    AsyncLockGuard guard(state_->lock);
    if (state_->own_session() && state_->session->alive->load()) co_return Status{};
    WebSocketConnection connection(config_);
    auto opened = co_await connection.connect_with_headers({});
    if (!opened) co_return opened;
    auto ex = co_await asio::this_coro::executor;
    auto commands = std::make_shared<CommandQueue>();
    auto session = std::make_shared<Session>();
    session->commands = std::make_shared<CommandSender>(commands);
    session->frames = std::make_shared<FrameQueue>();
    session->alive = std::make_shared<std::atomic<bool>>(true);
    asio::co_spawn(asio::make_strand(ex), run(std::move(connection), commands, session->frames, session->alive),
                   asio::detached);
    state_->session = std::move(session);
    co_return Status{};
}

awaitable<Result<std::uint64_t>> BinanceWebSocketApi::request(std::string method, json::Value params) const {
    auto frame = prepare(method, std::move(params));
    if (!frame) co_return fail(frame.error());
    const std::uint64_t id = *frame->get("id")->as_u64();
    auto session = co_await current();
    if (!session) co_return fail(session.error());
    auto reply = std::make_shared<ReplyChannel>(asio::system_executor(), 1);
    Command cmd{Command::Kind::Send, std::move(*frame), std::make_shared<ReplySender>(reply)};
    if (!co_await (*session)->commands->queue->push(std::move(cmd))) co_return fail(disconnected());
    auto st = co_await await_reply(reply);
    if (!st) co_return fail(st.error());
    co_return id;
}

awaitable<Result<std::string>> BinanceWebSocketApi::recv_bytes() const {
    auto next = co_await next_frame(true);
    if (!next) co_return fail(std::move(next.error()));
    co_return std::move(**next);
}

std::optional<std::string> BinanceWebSocketApi::try_recv() const {
    std::shared_ptr<FrameQueue> frames;
    {
        if (!state_->lock.try_lock()) return std::nullopt;
        AsyncLockGuard guard(state_->lock);
        if (!state_->own_session()) return std::nullopt;
        frames = state_->session->frames;
    }
    if (!frames->receiver_lock.try_lock()) return std::nullopt;
    AsyncLockGuard guard(frames->receiver_lock);
    std::lock_guard g(frames->mu);
    if (frames->items.empty() || !frames->items.front()) return std::nullopt;
    return std::move(*frames->pop());
}

awaitable<Status> BinanceWebSocketApi::wait_message() const {
    auto next = co_await next_frame(false);
    if (!next) co_return fail(std::move(next.error()));
    co_return Status{};
}

// Waits for the next queued frame within the time-out and takes it
// (`take`), or only waits for it. The error that ended the session is taken
// either way.
awaitable<Result<std::optional<std::string>>> BinanceWebSocketApi::next_frame(bool take) const {
    auto session = co_await current();
    if (!session) co_return fail(session.error());
    std::shared_ptr<FrameQueue> frames = (*session)->frames;
    session->reset();
    if (!co_await frames->receiver_lock.lock()) co_return fail(disconnected());
    AsyncLockGuard guard(frames->receiver_lock);

    const auto deadline = time::deadline_after(config_.timeout());
    auto ex = co_await asio::this_coro::executor;
    for (;;) {
        auto me = std::make_shared<Parked>(ex);
        {
            std::lock_guard g(frames->mu);
            if (!frames->items.empty()) {
                if (frames->items.front() && !take) co_return std::nullopt;
                auto item = frames->pop();
                if (!item) co_return fail(std::move(item.error()));
                co_return std::move(*item);
            }
            if (frames->ended) co_return fail(disconnected());
            frames->reader = me;
        }
        auto outcome = co_await me->wait(deadline, [&] {
            std::lock_guard g(frames->mu);
            return me->woken;
        });
        {
            std::lock_guard g(frames->mu);
            if (frames->reader == me) frames->reader.reset();
        }
        if (outcome == Parked::Outcome::TimedOut)
            co_return fail(VornError::transport("Binance WebSocket API receive timed out"));
        if (outcome == Parked::Outcome::Cancelled) co_return fail(VornError::transport(kRecvCancelled));
    }
}

awaitable<Status> BinanceWebSocketApi::close() const {
    std::shared_ptr<Session> session;
    {
        if (!co_await state_->lock.lock()) co_return fail(disconnected());
        AsyncLockGuard guard(state_->lock);
        state_->own_session();
        session = std::move(state_->session);
    }
    if (!session) co_return Status{};
    auto reply = std::make_shared<ReplyChannel>(asio::system_executor(), 1);
    Command cmd{Command::Kind::Close, json::Value(), std::make_shared<ReplySender>(reply)};
    if (!co_await session->commands->queue->push(std::move(cmd))) co_return Status{};
    co_return co_await await_reply(reply);
}

}  // namespace vorn::exchanges::binance::websocket::api
