#include "ws/connection/connection.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http.hpp>

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <tuple>

#include "http/message.hpp"
#include "http/runtime.hpp"
#include "json/value.hpp"
#include "sanitization/sanitization.hpp"
#include "time/time.hpp"
#include "url/url.hpp"
#include "ws/connection/frame_codec.hpp"

// The web-PKI roots compiled into the library (PEM).
extern "C" const char vorn_ca_bundle[];
extern "C" const char vorn_ca_bundle_end[];

namespace vorn::ws::connection {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;
using Clock = std::chrono::steady_clock;
using time::deadline_after;

namespace {

// The URL as error texts show it: scheme, host and port only. Exchanges put
// listen keys and tokens in query strings and in paths alike.
std::string url_for_errors(std::string_view url) {
    std::string safe = sanitization::sanitize_url(url);
    auto scheme_end = safe.find("://");
    if (scheme_end == std::string::npos) return safe;
    auto path = safe.find('/', scheme_end + 3);
    if (path != std::string::npos) safe.resize(path);
    return safe;
}


constexpr const char* kClosed = "WebSocket connection closed.";
constexpr const char* kCancelled = "WebSocket operation cancelled.";

VornError transport(std::string text) { return VornError::transport(std::move(text)); }

struct Target {
    bool tls = false;
    std::string host;         // for name resolution, SNI and certificate checks
    std::string port;
    std::string host_header;  // host[:port] as sent in the handshake
    std::string request_target;
};

Result<Target> parse_target(std::string_view text) {
    auto parsed = url::parse(text);
    if (!parsed) return fail_message("invalid WebSocket request: " + parsed.error());
    const url::Url& u = *parsed;
    Target t;
    if (u.scheme == "ws") t.tls = false;
    else if (u.scheme == "wss") t.tls = true;
    else return fail_message("invalid WebSocket request: URL scheme not supported");
    if (!u.host || u.host->empty()) return fail_message("invalid WebSocket request: no host name in the URL");
    t.host = *u.host;
    if (t.host.size() >= 2 && t.host.front() == '[' && t.host.back() == ']') t.host = t.host.substr(1, t.host.size() - 2);
    const std::uint16_t port = u.port ? *u.port : (t.tls ? 443 : 80);
    t.port = std::to_string(port);
    t.host_header = *u.host;
    if (u.port) t.host_header += ":" + t.port;
    t.request_target = u.path.empty() ? "/" : u.path;
    if (u.query) t.request_target += "?" + *u.query;
    return t;
}

bool is_token_char(unsigned char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    switch (c) {
        case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
        case '-': case '.': case '^': case '_': case '`': case '|': case '~':
            return true;
        default:
            return false;
    }
}

Status check_headers(const HeaderList& headers) {
    for (const auto& [name, value] : headers) {
        bool name_ok = !name.empty();
        for (unsigned char c : name) name_ok = name_ok && is_token_char(c);
        if (!name_ok) return fail_message("invalid WebSocket header name " + name + ": invalid HTTP header name");
        for (unsigned char c : value) {
            if ((c < 0x20 && c != '\t') || c == 0x7F)
                return fail_message("invalid WebSocket header value for " + name + ": failed to parse header value");
        }
    }
    return {};
}

// The TLS client context holding the built-in roots, built once.
struct TlsRoots {
    std::unique_ptr<ssl::context> context;
    std::string error;
};

const TlsRoots& tls_roots() {
    static const TlsRoots roots = [] {
        TlsRoots r;
        try {
            auto ctx = std::make_unique<ssl::context>(ssl::context::tls_client);
            ctx->set_verify_mode(ssl::verify_peer);
            error_code ec;
            const auto size = static_cast<std::size_t>(vorn_ca_bundle_end - vorn_ca_bundle);
            ctx->add_certificate_authority(asio::buffer(vorn_ca_bundle, size), ec);
            if (ec) r.error = "could not load the root certificates: " + ec.message();
            else r.context = std::move(ctx);
        } catch (const std::exception& e) {
            r.error = e.what();
        }
        return r;
    }();
    return roots;
}

bool is_ip_literal(const std::string& host) {
    error_code ec;
    asio::ip::make_address(host, ec);
    return !ec;
}

enum class Wait { Ready, TimedOut, Cancelled };

// How far background reading may run ahead of the receive calls.
constexpr std::size_t kReadAheadMessages = 256;
constexpr std::size_t kReadAheadBytes = 4 << 20;

// Waits until `ready()` holds, the deadline passes or the awaiting coroutine is
// cancelled. Completion handlers wake the waiter by cancelling `wake`; the
// state they publish is read only through `ready()`, so a late completion is
// never lost: it stays for the next wait.
template <class Ready>
asio::awaitable<Wait> wait_for(asio::steady_timer& wake, Clock::time_point deadline, Ready ready) {
    for (;;) {
        if (ready()) co_return Wait::Ready;
        auto state = co_await asio::this_coro::cancellation_state;
        if (state.cancelled() != asio::cancellation_type::none) co_return Wait::Cancelled;
        if (Clock::now() >= deadline) co_return Wait::TimedOut;
        wake.expires_at(deadline);
        error_code ec;
        co_await wake.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        if (ready()) co_return Wait::Ready;
        if (!ec) co_return Wait::TimedOut;
    }
}

}  // namespace

// ---------------------------------------------------------------------------

Result<WebSocketConfig> WebSocketConfig::create(std::string url, Duration timeout) {
    bool blank = true;
    for (unsigned char c : url) {
        if (!(c == ' ' || (c >= '\t' && c <= '\r'))) { blank = false; break; }
    }
    if (blank) return fail_message("WebSocket URL must not be empty.");
    if (timeout <= Duration::zero()) return fail_message("WebSocket timeout must be greater than zero.");
    return WebSocketConfig(std::move(url), timeout);
}

// ---------------------------------------------------------------------------

// The session: socket (and TLS), the protocol state of both directions, and
// the bookkeeping of the one read and the one write that may be in flight.
// Everything here runs on the session's strand; the connection reaches it in
// place when it already runs there, else through co_spawn.
//
// Incoming bytes are read in large chunks and cut into frames by the frame
// reader, so that a burst of small messages costs one read and one hand-over,
// not one per message. Outgoing frames are built whole (header, mask,
// payload) and written with one call.
class WebSocketStream : public std::enable_shared_from_this<WebSocketStream>, private FrameSink {
public:
    // A strand: either the caller's own, so that a caller that stays on it
    // reaches the session without a hop, or a new one over its executor.
    using Strand = asio::any_io_executor;
    using IoStrand = asio::strand<asio::io_context::executor_type>;
    using AnyStrand = asio::strand<asio::any_io_executor>;

    // One item for the receive side: a whole message, or how the stream ended.
    struct Frame {
        enum class Kind { Message, Closed, Failed } kind = Kind::Message;
        bool text = false;
        std::string payload;  // the message, or the failure's reason
    };

    enum class WriteKind { Text, Ping };

    WebSocketStream(const asio::any_io_executor& ex, ssl::context* tls)
        : strand_(serialised(ex)),
          resolver_(strand_),
          connect_wake_(strand_),
          read_wake_(strand_),
          write_wake_(strand_) {
        if (tls) tls_ = std::make_unique<ssl::stream<tcp::socket>>(strand_, *tls);
        else plain_ = std::make_unique<tcp::socket>(strand_);
    }

    const Strand& strand() const noexcept { return strand_; }
    bool failed() const noexcept { return failed_.load(std::memory_order_acquire); }
    // True in a child process made by fork() after the session was opened:
    // the socket and the event loop are the parent's.
    bool inherited() const noexcept { return generation_ != http::fork_generation(); }

    // True when the calling code runs inside the session's strand.
    bool running_here() const noexcept {
        if (const auto* s = strand_.target<IoStrand>()) return s->running_in_this_thread();
        if (const auto* s = strand_.target<AnyStrand>()) return s->running_in_this_thread();
        return false;
    }

    // Opens TCP (and TLS) and upgrades, within the deadline.
    asio::awaitable<Status> connect(Target target, HeaderList headers, Clock::time_point deadline, std::string safe_url) {
        auto self = shared_from_this();
        asio::co_spawn(strand_, open(std::move(target), std::move(headers)), [self](std::exception_ptr e, Status r) {
            if (e) r = fail(transport("WebSocket connect failed: internal error"));
            self->connect_result_ = std::move(r);
            self->connect_wake_.cancel();
        });
        const Wait w = co_await wait_for(connect_wake_, deadline, [this] { return connect_result_.has_value(); });
        if (w == Wait::TimedOut) {
            shutdown();
            co_return fail(transport("WebSocket connect timed out: " + safe_url));
        }
        if (w == Wait::Cancelled) {
            shutdown();
            co_return fail(transport(kCancelled));
        }
        Status r = std::move(*connect_result_);
        if (!r) {
            shutdown();
            co_return r;
        }
        parse();  // frames the server sent right behind its handshake answer
        start_read();
        co_return r;
    }

    // The next message (or how the stream ended).
    asio::awaitable<Result<Frame>> receive(Clock::time_point deadline) {
        auto self = shared_from_this();
        auto ready = co_await wait_ready(deadline);
        if (!ready) co_return fail(std::move(ready.error()));
        Frame f;
        bool broken = false;
        {
            std::lock_guard g(ready_mu_);
            if (ready_.empty()) {
                broken = true;  // by a failed write: no read will ever complete
            } else {
                f = std::move(ready_.front());
                ready_.pop_front();
                if (f.kind == Frame::Kind::Message) ready_bytes_ -= f.payload.size();
            }
        }
        if (broken) {
            f.kind = Frame::Kind::Closed;
            co_return f;
        }
        start_read();
        co_return f;
    }

    // Waits until the next receive would return at once: true when a message
    // is next, false when the end of the stream is (the receive reports it).
    // Takes nothing.
    asio::awaitable<Result<bool>> wait_ready(Clock::time_point deadline) {
        auto self = shared_from_this();
        start_read();
        if (ready_empty() && !read_in_flight_) co_return false;  // broken: the receive says how
        if (ready_empty()) {
            read_waiting_ = true;
            const Wait w = co_await wait_for(read_wake_, deadline, [this] { return !ready_empty(); });
            read_waiting_ = false;
            if (w == Wait::TimedOut) co_return fail(transport("WebSocket receive timed out."));
            if (w == Wait::Cancelled) co_return fail(transport(kCancelled));
        }
        std::lock_guard g(ready_mu_);
        co_return !ready_.empty() && ready_.front().kind == Frame::Kind::Message;
    }

    // The payload of the next message when one is already waiting, without
    // waiting and from any thread; nothing when the queue is empty or the
    // stream's end is next (a receive reports that). The owner runs no other
    // operation on the connection meanwhile.
    std::optional<std::string> try_take_message() {
        std::optional<std::string> out;
        bool resume = false;
        {
            std::lock_guard g(ready_mu_);
            if (ready_.empty() || ready_.front().kind != Frame::Kind::Message) return out;
            out.emplace(std::move(ready_.front().payload));
            ready_.pop_front();
            ready_bytes_ -= out->size();
            // Reading stopped at the read-ahead bound starts again once half
            // of it is taken, so that the reader is woken once per batch.
            if (read_paused_ && ready_.size() <= kReadAheadMessages / 2 && ready_bytes_ <= kReadAheadBytes / 2) {
                read_paused_ = false;
                resume = true;
            }
        }
        if (resume) {
            auto self = shared_from_this();
            asio::post(strand_, [self] { self->start_read(); });
        }
        return out;
    }

    // Hands a message back for the next receive (its taker was cancelled).
    // Any thread.
    void put_back(Frame f) {
        std::lock_guard g(ready_mu_);
        ready_bytes_ += f.payload.size();
        ready_.push_front(std::move(f));
    }

    asio::awaitable<Status> write(WriteKind kind, std::string payload, Clock::time_point deadline) {
        auto self = shared_from_this();
        const char* timed_out = kind == WriteKind::Text ? "WebSocket send timed out." : "WebSocket ping send timed out.";
        const std::string failed_prefix = kind == WriteKind::Text ? "WebSocket send failed: " : "WebSocket ping send failed: ";

        // A write left behind by a cancelled caller, or an automatic pong,
        // must finish first.
        Wait w = co_await wait_for(write_wake_, deadline, [this] { return !write_in_flight_; });
        if (w == Wait::TimedOut) {
            shutdown();
            co_return fail(transport(timed_out));
        }
        if (w == Wait::Cancelled) co_return fail(transport(kCancelled));
        if (failed()) co_return fail(transport(failed_prefix + "connection closed"));

        const std::uint64_t ticket =
            start_write(client_frame(kind == WriteKind::Text ? opcode::kText : opcode::kPing, payload), true);
        w = co_await wait_for(write_wake_, deadline, [this, ticket] { return writes_done_ >= ticket; });
        if (w == Wait::TimedOut) {
            // Part of the frame may be on the wire: the stream is unusable.
            shutdown();
            co_return fail(transport(timed_out));
        }
        if (w == Wait::Cancelled) co_return fail(transport(kCancelled));
        if (last_write_error_) co_return fail(transport(failed_prefix + last_write_error_.message()));
        co_return Status{};
    }

    // True once the stream has failed and every frame that came in before has
    // been handed out. Strand only.
    asio::awaitable<Result<bool>> spent() {
        auto self = shared_from_this();
        co_return failed() && ready_empty();
    }

    // Sends a close frame without status or reason and does not wait for the
    // peer's answer; the caller shuts the socket afterwards.
    asio::awaitable<Status> close(Clock::time_point deadline) {
        auto self = shared_from_this();
        Wait w = co_await wait_for(write_wake_, deadline, [this] { return !write_in_flight_; });
        if (w == Wait::TimedOut) co_return fail(transport("WebSocket close timed out."));
        if (w == Wait::Cancelled) co_return fail(transport(kCancelled));
        if (failed()) co_return Status{};
        const std::uint64_t ticket = start_write(client_frame(opcode::kClose, {}), true);
        w = co_await wait_for(write_wake_, deadline, [this, ticket] { return writes_done_ >= ticket; });
        if (w == Wait::TimedOut) co_return fail(transport("WebSocket close timed out."));
        if (w == Wait::Cancelled) co_return fail(transport(kCancelled));
        if (last_write_error_) co_return fail(transport("WebSocket close failed: " + last_write_error_.message()));
        co_return Status{};
    }

    bool ready_empty() {
        std::lock_guard g(ready_mu_);
        return ready_.empty();
    }

    // Closes the socket; pending operations finish with errors. Strand only.
    void shutdown() noexcept {
        mark_failed();
        error_code ignored;
        resolver_.cancel();
        lowest().close(ignored);
        connect_wake_.cancel();
        read_wake_.cancel();
        write_wake_.cancel();
    }

    // shutdown() from any thread.
    void shutdown_soon() {
        auto self = shared_from_this();
        asio::dispatch(strand_, [self] { self->shutdown(); });
    }

private:
    static Strand serialised(const asio::any_io_executor& ex) {
        if (ex.target<IoStrand>() || ex.target<AnyStrand>()) return ex;
        return asio::make_strand(ex);
    }

    template <class F>
    decltype(auto) with_io(F&& f) {
        if (tls_) return f(*tls_);
        return f(*plain_);
    }

    tcp::socket& lowest() { return tls_ ? tls_->next_layer() : *plain_; }

    void mark_failed() noexcept { failed_.store(true, std::memory_order_release); }

    // --- opening -----------------------------------------------------------

    asio::awaitable<Status> open(Target t, HeaderList headers) {
        auto self = shared_from_this();
        auto [rec, endpoints] = co_await resolver_.async_resolve(t.host, t.port, asio::as_tuple(asio::use_awaitable));
        if (rec) co_return fail(transport("WebSocket connect failed: " + rec.message()));
        auto [cec, endpoint] = co_await asio::async_connect(lowest(), endpoints, asio::as_tuple(asio::use_awaitable));
        if (cec) co_return fail(transport("WebSocket connect failed: " + cec.message()));
        error_code ignored;
        lowest().set_option(tcp::no_delay(true), ignored);

        if (tls_) {
            if (!is_ip_literal(t.host) && SSL_set_tlsext_host_name(tls_->native_handle(), t.host.c_str()) != 1)
                co_return fail(transport("WebSocket connect failed: could not set the TLS server name"));
            tls_->set_verify_mode(ssl::verify_peer);
            tls_->set_verify_callback(ssl::host_name_verification(t.host));
            auto [hec] = co_await tls_->async_handshake(ssl::stream_base::client, asio::as_tuple(asio::use_awaitable));
            if (hec) {
                std::string reason = hec.message();
                const long verify = SSL_get_verify_result(tls_->native_handle());
                if (verify != X509_V_OK) reason += std::string(" (") + X509_verify_cert_error_string(verify) + ")";
                co_return fail(transport("WebSocket connect failed: " + reason));
            }
        }

        bhttp::request<bhttp::empty_body> req{bhttp::verb::get, t.request_target, 11};
        req.set(bhttp::field::host, t.host_header);
        req.set(bhttp::field::upgrade, "websocket");
        req.set(bhttp::field::connection, "Upgrade");
        req.set(bhttp::field::sec_websocket_key, random_key());
        req.set(bhttp::field::sec_websocket_version, "13");
        for (const auto& [name, value] : headers) req.set(name, value);
        const std::string expected_accept = accept_for(req[bhttp::field::sec_websocket_key]);

        error_code wec;
        if (tls_) std::tie(wec, std::ignore) = co_await bhttp::async_write(*tls_, req, asio::as_tuple(asio::use_awaitable));
        else std::tie(wec, std::ignore) = co_await bhttp::async_write(*plain_, req, asio::as_tuple(asio::use_awaitable));
        if (wec) co_return fail(transport("WebSocket connect failed: " + wec.message()));

        beast::flat_buffer head;
        bhttp::response_parser<bhttp::empty_body> parser;
        error_code rec2;
        if (tls_) std::tie(rec2, std::ignore) = co_await bhttp::async_read_header(*tls_, head, parser, asio::as_tuple(asio::use_awaitable));
        else std::tie(rec2, std::ignore) = co_await bhttp::async_read_header(*plain_, head, parser, asio::as_tuple(asio::use_awaitable));
        if (rec2) co_return fail(transport("WebSocket connect failed: " + rec2.message()));

        const auto& res = parser.get();
        if (res.result() != bhttp::status::switching_protocols) {
            co_return fail(transport("WebSocket connect failed: HTTP error: " + std::to_string(res.result_int()) + " " +
                                     std::string(res.reason())));
        }
        if (!beast::iequals(res[bhttp::field::upgrade], "websocket"))
            co_return fail(transport("WebSocket connect failed: missing or invalid Upgrade header"));
        if (!has_token(res[bhttp::field::connection], "upgrade"))
            co_return fail(transport("WebSocket connect failed: missing or invalid Connection header"));
        if (res[bhttp::field::sec_websocket_accept] != expected_accept)
            co_return fail(transport("WebSocket connect failed: invalid Sec-WebSocket-Accept header"));
        if (res.count(bhttp::field::sec_websocket_extensions) != 0)
            co_return fail(transport("WebSocket connect failed: the server chose an extension that was not offered"));

        // Bytes behind the answer already belong to the frame stream.
        auto rest = head.data();
        while (rest.size() > 0) {
            const std::span<char> room = reader_.prepare();
            const std::size_t n = asio::buffer_copy(asio::buffer(room.data(), room.size()), rest);
            reader_.commit(n);
            rest += n;
        }
        co_return Status{};
    }

    static std::string base64(const unsigned char* data, std::size_t n) {
        std::string out(4 * ((n + 2) / 3), '\0');
        const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(n));
        out.resize(static_cast<std::size_t>(written));
        return out;
    }

    static std::string random_key() {
        unsigned char raw[16];
        fill_random(raw, sizeof raw);
        return base64(raw, sizeof raw);
    }

    static std::string accept_for(std::string_view key) {
        std::string text(key);
        text += "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
        unsigned char digest[SHA_DIGEST_LENGTH];
        SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
        return base64(digest, sizeof digest);
    }

    static bool has_token(std::string_view list, std::string_view token) {
        while (!list.empty()) {
            const auto comma = list.find(',');
            std::string_view item = list.substr(0, comma);
            while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
            while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
            if (beast::iequals(item, token)) return true;
            if (comma == std::string_view::npos) break;
            list.remove_prefix(comma + 1);
        }
        return false;
    }

    // --- reading -----------------------------------------------------------

    // Reading goes on in the background while little is buffered: pings are
    // answered and a vanished peer is noticed even while the owner is busy
    // elsewhere, and a fast sender does not wait for each receive call.
    void start_read() {
        if (read_in_flight_ || ended_ || failed()) return;
        {
            std::lock_guard g(ready_mu_);
            read_paused_ = ready_.size() >= kReadAheadMessages || ready_bytes_ >= kReadAheadBytes;
            if (read_paused_) return;
        }
        const std::span<char> room = reader_.prepare();
        read_in_flight_ = true;
        auto self = shared_from_this();
        with_io([&](auto& io) {
            io.async_read_some(asio::buffer(room.data(), room.size()),
                               [self](error_code ec, std::size_t n) { self->on_read(ec, n); });
        });
    }

    void on_read(error_code ec, std::size_t n) {
        read_in_flight_ = false;
        if (ec) {
            if (!ended_) {
                if (ec == asio::error::eof || ec == ssl::error::stream_truncated) end_stream(Frame::Kind::Closed, {});
                else end_stream(Frame::Kind::Failed, ec.message());
            }
        } else {
            reader_.commit(n);
            parse();
        }
        if (read_waiting_ && !ready_empty()) read_wake_.cancel();
        start_read();
    }

    void end_stream(Frame::Kind kind, std::string reason) {
        ended_ = true;
        mark_failed();
        Frame f;
        f.kind = kind;
        f.payload = std::move(reason);
        std::lock_guard g(ready_mu_);
        ready_.push_back(std::move(f));
    }

    void protocol_error(const char* reason) { end_stream(Frame::Kind::Failed, std::string("WebSocket protocol error: ") + reason); }

    // Hands every whole frame in the buffer to the sink methods below.
    void parse() {
        if (!ended_) reader_.parse(*this);
    }

    void on_message(bool text, std::string&& payload) override {
        Frame f;
        f.text = text;
        f.payload = std::move(payload);
        std::lock_guard g(ready_mu_);
        ready_bytes_ += f.payload.size();
        ready_.push_back(std::move(f));
    }

    // RFC 6455 lets a client answer only the most recent of the pings that
    // came in meanwhile: one pong waits at most, so a ping flood cannot
    // queue pongs without bound.
    void on_ping(std::string_view payload) override {
        pong_ = client_frame(opcode::kPong, payload);
        pump_writes();
    }

    void on_close() override { end_stream(Frame::Kind::Closed, {}); }

    void on_error(const char* reason) override { protocol_error(reason); }

    // --- writing -----------------------------------------------------------

    // Starts writing `frame`; a caller's frame gets a ticket that counts as
    // done once writes_done_ reaches it.
    std::uint64_t start_write(std::string frame, bool for_caller) {
        write_in_flight_ = true;
        outgoing_ = std::move(frame);
        const std::uint64_t ticket = for_caller ? ++writes_started_ : 0;
        if (for_caller) last_write_error_ = {};
        auto self = shared_from_this();
        auto done = [self, ticket](error_code ec, std::size_t) { self->on_write(ec, ticket); };
        with_io([&](auto& io) { asio::async_write(io, asio::buffer(outgoing_), std::move(done)); });
        return ticket;
    }

    void on_write(error_code ec, std::uint64_t ticket) {
        write_in_flight_ = false;
        if (ticket) {
            writes_done_ = ticket;
            last_write_error_ = ec;
        }
        if (ec) {
            // A broken writer breaks the session: a receive waiting on the
            // same socket learns it now rather than at its deadline.
            if (!ended_) end_stream(Frame::Kind::Failed, ec.message());
            error_code ignored;
            lowest().close(ignored);
            if (read_waiting_) read_wake_.cancel();
        } else {
            pump_writes();
        }
        write_wake_.cancel();
    }

    // The automatic pong goes out whenever the writer is idle.
    void pump_writes() {
        if (write_in_flight_ || !pong_ || failed()) return;
        std::string frame = std::move(*pong_);
        pong_.reset();
        start_write(std::move(frame), false);
    }

    Strand strand_;
    tcp::resolver resolver_;
    std::unique_ptr<tcp::socket> plain_;
    std::unique_ptr<ssl::stream<tcp::socket>> tls_;

    asio::steady_timer connect_wake_;
    std::optional<Status> connect_result_;

    // Receive side.
    asio::steady_timer read_wake_;
    bool read_in_flight_ = false;
    bool read_waiting_ = false;
    bool ended_ = false;         // close frame, end of stream or protocol error seen
    FrameReader reader_;
    // Whole messages waiting for a receive. Guarded by ready_mu_, as
    // try_take_message and put_back reach them from outside the strand.
    std::mutex ready_mu_;
    std::deque<Frame> ready_;
    std::size_t ready_bytes_ = 0;
    bool read_paused_ = false;   // reading stopped at the read-ahead bound

    // Send side.
    asio::steady_timer write_wake_;
    bool write_in_flight_ = false;
    std::string outgoing_;
    std::optional<std::string> pong_;  // the answer to the latest ping, not yet sent
    std::uint64_t writes_started_ = 0, writes_done_ = 0;
    error_code last_write_error_;

    std::atomic<bool> failed_{false};
    const unsigned generation_ = http::fork_generation();
};
// ---------------------------------------------------------------------------

namespace {

// The caller's cancellation of an operation run on the strand. It reaches
// the operation through a signal of its own, emitted on the strand and only
// while the operation runs: co_spawn's own forwarding keeps a pointer into
// the caller's slot, which the caller's next operation may already reuse
// when a late cancellation gets to the strand.
struct StrandCancel {
    asio::cancellation_signal signal;
    bool done = false;  // on the strand
};

template <class T>
asio::awaitable<Result<T>> until_done(asio::awaitable<Result<T>> op, std::shared_ptr<StrandCancel> cancel) {
    struct Done {
        StrandCancel& c;
        ~Done() { c.done = true; }
    } mark{*cancel};
    co_return co_await std::move(op);
}

// Runs a session operation on the session's strand and waits for it. A
// caller already on that strand runs it in place.
template <class T>
asio::awaitable<Result<T>> on_strand(const std::shared_ptr<WebSocketStream>& s, asio::awaitable<Result<T>> op) {
    try {
        if (s->running_here()) co_return co_await std::move(op);
        auto cancel = std::make_shared<StrandCancel>();
        asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
        asio::cancellation_slot slot = state.slot();
        if (slot.is_connected()) {
            slot.assign([cancel, strand = s->strand()](asio::cancellation_type type) {
                asio::post(strand, [cancel, type] {
                    if (!cancel->done) cancel->signal.emit(type);
                });
            });
        }
        struct Clear {
            asio::cancellation_slot slot;
            ~Clear() {
                if (slot.is_connected()) slot.clear();
            }
        } clear{slot};
        co_return co_await asio::co_spawn(s->strand(), until_done(std::move(op), cancel),
                                          asio::bind_cancellation_slot(cancel->signal.slot(), asio::use_awaitable));
    } catch (const boost::system::system_error& e) {
        if (e.code() == asio::error::operation_aborted) co_return fail(transport(kCancelled));
        co_return fail(VornError::runtime(e.what()));
    } catch (const std::exception& e) {
        co_return fail(VornError::runtime(e.what()));
    }
}

}  // namespace

struct WebSocketConnection::Received {
    bool text = false;
    std::string payload;
};

WebSocketConnection::WebSocketConnection(WebSocketConfig config) : config_(std::move(config)) {}

WebSocketConnection::~WebSocketConnection() { drop(); }

WebSocketConnection::WebSocketConnection(WebSocketConnection&& other) noexcept
    : config_(std::move(other.config_)), stream_(std::move(other.stream_)) {}

WebSocketConnection& WebSocketConnection::operator=(WebSocketConnection&& other) noexcept {
    if (this != &other) {
        drop();
        config_ = std::move(other.config_);
        stream_ = std::move(other.stream_);
    }
    return *this;
}

void WebSocketConnection::drop() noexcept {
    if (!stream_) return;
    if (forget_inherited()) return;
    auto s = std::move(stream_);
    stream_.reset();
    try {
        s->shutdown_soon();
    } catch (...) {
        // Only allocation can fail here; the socket then closes with the
        // session once its last pending operation lets go of it.
    }
}

// A session inherited through fork() is the parent's: its socket and event
// loop are never touched (not even to close them, which would unregister
// the parent's socket from the parent's loop), and the child is left
// disconnected.
bool WebSocketConnection::forget_inherited() noexcept {
    if (!stream_ || !stream_->inherited()) return false;
    // A copy whose destructor never runs keeps the session alive for good.
    alignas(std::shared_ptr<WebSocketStream>) unsigned char keep[sizeof(std::shared_ptr<WebSocketStream>)];
    new (keep) std::shared_ptr<WebSocketStream>(std::move(stream_));
    stream_.reset();
    return true;
}

bool WebSocketConnection::is_connected() const noexcept {
    return stream_ && !stream_->failed() && !stream_->inherited();
}

Result<WebSocketStream*> WebSocketConnection::stream_mut() noexcept {
    if (!is_connected()) return fail_message(kNotConnected);
    return stream_.get();
}

asio::awaitable<Status> WebSocketConnection::connect_with_headers(HeaderList headers) {
    if (is_connected()) co_return Status{};
    drop();

    auto target = parse_target(config_.url());
    if (!target) co_return fail(std::move(target.error()));
    if (auto ok = check_headers(headers); !ok) co_return ok;

    ssl::context* tls = nullptr;
    if (target->tls) {
        const TlsRoots& roots = tls_roots();
        if (!roots.context) co_return fail(transport("WebSocket connect failed: " + roots.error));
        tls = roots.context.get();
    }

    const auto deadline = deadline_after(config_.timeout());
    auto s = std::make_shared<WebSocketStream>(co_await asio::this_coro::executor, tls);
    auto r = co_await on_strand(s, s->connect(std::move(*target), std::move(headers), deadline,
                                              url_for_errors(config_.url())));
    if (!r) {
        s->shutdown_soon();
        co_return r;
    }
    stream_ = std::move(s);
    co_return Status{};
}

// A failed stream is dropped by a send only when nothing it received is
// still waiting: a peer that answered and closed keeps its answer for the
// next receive, which drops the stream when it reaches the end.
asio::awaitable<void> WebSocketConnection::drop_if_spent(std::shared_ptr<WebSocketStream> s) {
    if (!s->failed() || stream_ != s) co_return;
    auto spent = co_await on_strand(s, s->spent());
    if (spent && *spent && stream_ == s) drop();
}

asio::awaitable<Status> WebSocketConnection::send_text(std::string text) {
    forget_inherited();
    if (!stream_) co_return fail_message(kNotConnected);
    auto s = stream_;
    const auto deadline = deadline_after(config_.timeout());
    auto r = co_await on_strand(s, s->write(WebSocketStream::WriteKind::Text, std::move(text), deadline));
    co_await drop_if_spent(s);
    co_return r;
}

asio::awaitable<Status> WebSocketConnection::send_json(const json::Value& value) {
    std::string text;
    try {
        text = value.dump();
    } catch (const std::exception& e) {
        co_return fail(VornError::decode(std::string("failed to encode WebSocket JSON: ") + e.what()));
    }
    co_return co_await send_text(std::move(text));
}

asio::awaitable<Status> WebSocketConnection::send_ping(std::string payload) {
    forget_inherited();
    if (!stream_) co_return fail_message(kNotConnected);
    if (payload.size() > kMaxControlPayload)
        co_return fail(transport("WebSocket ping send failed: ping payload must be at most 125 bytes"));
    auto s = stream_;
    const auto deadline = deadline_after(config_.timeout());
    auto r = co_await on_strand(s, s->write(WebSocketStream::WriteKind::Ping, std::move(payload), deadline));
    co_await drop_if_spent(s);
    co_return r;
}

asio::awaitable<Result<WebSocketConnection::Received>> WebSocketConnection::receive() {
    forget_inherited();
    if (!stream_) co_return fail_message(kNotConnected);
    auto s = stream_;
    const auto deadline = deadline_after(config_.timeout());
    auto r = co_await on_strand(s, s->receive(deadline));
    if (!r) co_return fail(std::move(r.error()));
    WebSocketStream::Frame& f = *r;
    if (f.kind != WebSocketStream::Frame::Kind::Message) {
        if (stream_ == s) drop();
        if (f.kind == WebSocketStream::Frame::Kind::Closed) co_return fail(transport(kClosed));
        co_return fail(transport("WebSocket receive failed: " + f.payload));
    }
    auto state = co_await asio::this_coro::cancellation_state;
    if (state.cancelled() != asio::cancellation_type::none) {
        // The message came in just as the caller gave up: keep it for the
        // next receive instead of returning it into the void.
        s->put_back(std::move(f));
        co_return fail(transport(kCancelled));
    }
    co_return Received{f.text, std::move(f.payload)};
}

std::optional<std::string> WebSocketConnection::try_recv_bytes() {
    forget_inherited();
    if (!stream_) return std::nullopt;
    return stream_->try_take_message();
}

asio::awaitable<Status> WebSocketConnection::wait_message() {
    forget_inherited();
    if (!stream_) co_return fail_message(kNotConnected);
    auto s = stream_;
    auto ready = co_await on_strand(s, s->wait_ready(deadline_after(config_.timeout())));
    if (!ready) co_return fail(std::move(ready.error()));
    if (*ready) co_return Status{};
    // The end of the stream is next: the receive takes it and reports it.
    auto r = co_await receive();
    if (!r) co_return fail(std::move(r.error()));
    WebSocketStream::Frame f;
    f.text = r->text;
    f.payload = std::move(r->payload);
    s->put_back(std::move(f));
    co_return Status{};
}

asio::awaitable<Result<std::string>> WebSocketConnection::recv_bytes() {
    auto r = co_await receive();
    if (!r) co_return fail(std::move(r.error()));
    co_return std::move(r->payload);
}

asio::awaitable<Result<std::string>> WebSocketConnection::recv_text() {
    auto r = co_await receive();
    if (!r) co_return fail(std::move(r.error()));
    if (!r->text) {
        std::string why = vorn::http::utf8_error(r->payload);
        if (!why.empty()) co_return fail(VornError::decode("failed to decode WebSocket binary text: " + why));
    }
    co_return std::move(r->payload);
}

asio::awaitable<Result<json::Value>> WebSocketConnection::recv_json() {
    auto text = co_await recv_text();
    if (!text) co_return fail(std::move(text.error()));
    auto value = json::parse_raw(*text);
    if (!value) co_return fail(VornError::decode("failed to decode WebSocket JSON: " + value.error()));
    co_return std::move(*value);
}

asio::awaitable<Status> WebSocketConnection::close() {
    forget_inherited();
    auto s = std::move(stream_);
    stream_.reset();
    if (!s) co_return Status{};
    if (s->failed()) {
        // Already dead: nothing left to say to the peer.
        s->shutdown_soon();
        co_return Status{};
    }
    const auto deadline = deadline_after(config_.timeout());
    auto r = co_await on_strand(s, s->close(deadline));
    s->shutdown_soon();
    co_return r;
}

}  // namespace vorn::ws::connection
