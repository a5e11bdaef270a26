#include "http/client.hpp"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/async_result.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "http/response_collector.hpp"
#include "http/runtime.hpp"
#include "sanitization/sanitization.hpp"
#include "text/text.hpp"
#include "time/time.hpp"
#include "url/url.hpp"

extern "C" const char vorn_ca_bundle[];
extern "C" const char vorn_ca_bundle_end[];

namespace vorn::http {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kMaxRedirects = 10;
// Idle connections a pool may keep whatever its concurrency: a client
// alternates between a few hosts of one exchange.
constexpr long kMinConnectionCache = 16;

void curl_global() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Proxy settings read from the environment when a client is built.
struct ProxyConfig {
    bool disabled = false;
    std::string http, https, all, no_proxy;
};

std::string env_first(const char* upper, const char* lower) {
    for (const char* name : {upper, lower}) {
        const char* v = std::getenv(name);
        if (v && *v) return v;
    }
    return {};
}

ProxyConfig proxy_from_env() {
    ProxyConfig p;
    // Under CGI the HTTP_PROXY variable comes from a request header: use no
    // proxy at all there.
    if (std::getenv("REQUEST_METHOD")) {
        p.disabled = true;
        return p;
    }
    p.all = env_first("ALL_PROXY", "all_proxy");
    p.http = env_first("HTTP_PROXY", "http_proxy");
    p.https = env_first("HTTPS_PROXY", "https_proxy");
    p.no_proxy = env_first("NO_PROXY", "no_proxy");
    return p;
}

bool is_token_char(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != 0;
}

// The name as a quoted, escaped literal for error texts.
std::string quoted(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char buf[12];
                std::snprintf(buf, sizeof buf, "\\u{%x}", c);
                out += buf;
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    out.push_back('"');
    return out;
}

// Headers that frame or route the request on its connection. The transport
// sets them from the request itself: a caller's own Content-Length beside a
// body, say, would smuggle a second request onto a pooled connection.
bool is_framing_header(std::string_view name) {
    static constexpr std::string_view kNames[] = {"content-length", "transfer-encoding", "host", "connection", "upgrade"};
    for (std::string_view framing : kNames) {
        if (text::ascii_iequals(name, framing)) return true;
    }
    return false;
}

// Headers that may go to the origin the caller named but never follow a
// redirect to another one.
bool safe_across_origins(std::string_view lower_name) {
    return lower_name == "accept" || lower_name == "accept-encoding" || lower_name == "accept-language" ||
           lower_name == "content-type" || lower_name == "user-agent" || lower_name == "cache-control";
}

struct Origin {
    std::string scheme, host;
    std::uint16_t port = 0;
    bool operator==(const Origin&) const = default;
};

std::optional<Origin> origin_of(std::string_view u) {
    auto parsed = url::parse(u);
    if (!parsed || !parsed->host) return std::nullopt;
    Origin o{parsed->scheme, *parsed->host, 0};
    o.port = parsed->port ? *parsed->port : url::default_port(parsed->scheme).value_or(0);
    return o;
}

}  // namespace

namespace detail {

struct Completion {
    virtual ~Completion() = default;
    virtual void complete(Result<HttpResponse>&& result) = 0;
};

template <class Handler>
struct CompletionImpl final : Completion {
    CompletionImpl(Handler&& h, asio::cancellation_slot s) : handler(std::move(h)), slot(s) {}
    void complete(Result<HttpResponse>&& result) override {
        auto ex = asio::get_associated_executor(handler, shared_runtime().pick().executor());
        // The slot is cleared on the waiter's executor, where cancellation is
        // also emitted, so the two never race.
        asio::post(ex, [h = std::move(handler), s = slot, r = std::move(result)]() mutable {
            if (s.is_connected()) s.clear();
            std::move(h)(std::move(r));
        });
    }
    Handler handler;
    asio::cancellation_slot slot;
};

struct Transfer {
    std::shared_ptr<class Pool> pool;
    CURL* easy = nullptr;
    curl_slist* header_list = nullptr;
    HttpMethod method;
    std::string url;
    HeaderMap headers;          // as given, reduced on cross-origin redirects
    std::optional<std::string> body;  // bytes to send, if any
    std::string content_type;   // added when the caller set none
    bool suppress_content_type = false;
    Clock::time_point deadline;
    int redirects = 0;
    std::optional<Origin> origin;  // of the URL being fetched; set at the first redirect
    ResponseCollector response;
    bool finished = false;
    char error[CURL_ERROR_SIZE] = {0};
    std::unique_ptr<Completion> completion;

    ~Transfer() {
        if (header_list) curl_slist_free_all(header_list);
    }
};

class Pool : public std::enable_shared_from_this<Pool> {
public:
    // The pool lives on one worker of the shared runtime, the one its
    // address picks (see AsyncHttpClient::affinity). That worker is a single
    // thread: the pool's handlers run one at a time without a strand.
    Pool(std::chrono::nanoseconds timeout, CURLM* multi)
        : timeout(timeout), multi(multi), generation(fork_generation()), worker(shared_runtime().pick(this)),
          exec(worker.executor()), timer(worker.context()), proxy(proxy_from_env()) {}

    ~Pool() {
        curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, nullptr);
        curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, nullptr);
        for (auto& [fd, st] : sockets) {
            boost::system::error_code ec;
            st->desc.release();  // the socket belongs to curl
        }
        sockets.clear();
        timer.cancel();
        for (CURL* e : idle_easy) curl_easy_cleanup(e);
        curl_multi_cleanup(multi);
    }

    void install_callbacks() {
        curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Pool::socket_cb);
        curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Pool::timer_cb);
        curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
    }

    // All below run on the worker's thread.
    void start(const std::shared_ptr<Transfer>& t);
    void abort(const std::shared_ptr<Transfer>& t);

    std::chrono::nanoseconds timeout;
    CURLM* multi;
    const unsigned generation;  // the fork generation of the worker and the connections
    Runtime& worker;
    asio::io_context::executor_type exec;  // the worker's, run by its one thread

    // libcurl closes its sockets through this, so that the reactor forgets
    // a socket before its number can be reused.
    static int close_socket_cb(void* userp, curl_socket_t s);

private:
    // A socket of the pool, registered with the reactor from the first time
    // libcurl asks to watch it until libcurl closes it: a kept-alive
    // connection stays registered between its requests, and a wait still
    // out when libcurl stops watching it serves the next request.
    struct SocketState {
        SocketState(asio::io_context& ctx, curl_socket_t fd, std::uint64_t id) : desc(ctx, fd), id(id) {}
        asio::posix::stream_descriptor desc;
        std::uint64_t id;
        int what = 0;  // what libcurl watches: CURL_POLL_*, 0 while it watches nothing
        bool reading = false, writing = false;
        // Readiness (CURL_CSELECT_*) seen while libcurl watched nothing,
        // handed to it when it watches the socket again: the reactor reports
        // an edge once.
        int idle_ready = 0;
    };

    static int socket_cb(CURL*, curl_socket_t s, int what, void* userp, void*);
    static int timer_cb(CURLM*, long timeout_ms, void* userp);
    void arm(curl_socket_t s, SocketState& st);
    void on_ready(curl_socket_t s, std::uint64_t id, int flag, const boost::system::error_code& ec);
    void drive(curl_socket_t s, int flags);
    void arm_timer(Clock::time_point at);
    void on_timer(std::uint64_t seq, const boost::system::error_code& ec);
    void check_done();
    Status configure(Transfer& t);
    void submit(const std::shared_ptr<Transfer>& t);
    void finish(const std::shared_ptr<Transfer>& t, Result<HttpResponse> result);
    void release_easy(Transfer& t);
    void on_transfer_done(const std::shared_ptr<Transfer>& t, CURLcode code);
    void next_step(const std::shared_ptr<Transfer>& t, CURLcode code);
    VornError transport_error(const Transfer& t, std::string_view what) const;

    asio::steady_timer timer;
    // libcurl's timer: when it wants to be called (none: not at all). The
    // steady timer is armed only when that comes earlier than where it is
    // armed; firing early, it is armed again for the wanted time.
    std::optional<Clock::time_point> timer_due;
    bool timer_armed = false;
    Clock::time_point timer_at;
    std::uint64_t timer_seq = 0;   // of the latest wait: an earlier one is stale
    bool timeout_posted = false;   // a call for an expired timer is queued
    ProxyConfig proxy;
    std::unordered_map<curl_socket_t, std::unique_ptr<SocketState>> sockets;
    std::uint64_t socket_seq = 0;
    std::unordered_map<CURL*, std::shared_ptr<Transfer>> active;
    long cache_size = 0;  // libcurl's connection cache, as last set
    // Handles of finished transfers, reset and ready for the next ones: at
    // most one per connection the cache keeps.
    std::vector<CURL*> idle_easy;
};

// The pool of a client and its copies. In a child process made by fork() the
// parent's pool is left as it is (its connections and its worker are the
// parent's) and a fresh one is made on first use.
class SharedPool {
public:
    explicit SharedPool(std::shared_ptr<Pool> pool);
    ~SharedPool();
    SharedPool(const SharedPool&) = delete;
    SharedPool& operator=(const SharedPool&) = delete;

    // The pool of this process; empty when a fresh one cannot be made.
    std::shared_ptr<Pool> get() {
        auto* holder = current_.load(std::memory_order_acquire);
        if ((*holder)->generation == fork_generation()) [[likely]] return *holder;
        return renew(holder);
    }
    // The current pool's address, never renewing it.
    const void* peek() const noexcept { return current_.load(std::memory_order_acquire)->get(); }

    const std::chrono::nanoseconds timeout;

private:
    std::shared_ptr<Pool> renew(std::shared_ptr<Pool>* seen);

    // A pool replaced after fork() is never released: see the destructor.
    std::atomic<std::shared_ptr<Pool>*> current_;
};

// Nothing may be thrown through libcurl: a failed allocation here fails the
// transfers of the socket.
int Pool::socket_cb(CURL*, curl_socket_t s, int what, void* userp, void*) {
    auto* pool = static_cast<Pool*>(userp);
    if (what == CURL_POLL_REMOVE) {
        // Kept registered, with any wait still out, until libcurl closes it.
        auto it = pool->sockets.find(s);
        if (it != pool->sockets.end()) it->second->what = 0;
        return 0;
    }
    try {
        auto& st = pool->sockets[s];
        if (!st) {
            try {
                st = std::make_unique<SocketState>(pool->worker.context(), s, ++pool->socket_seq);
            } catch (...) {
                pool->sockets.erase(s);
                throw;
            }
        }
        st->what = what;
        const int pending = st->idle_ready & ((what & CURL_POLL_IN ? CURL_CSELECT_IN : 0) |
                                              (what & CURL_POLL_OUT ? CURL_CSELECT_OUT : 0));
        if (pending) {
            // Ready while nobody watched: libcurl hears of it at once, as a
            // fresh registration would have told it.
            st->idle_ready &= ~pending;
            std::weak_ptr<Pool> weak = pool->weak_from_this();
            asio::post(pool->exec, [weak, s, id = st->id, pending] {
                auto p = weak.lock();
                if (!p) return;
                auto it = p->sockets.find(s);
                if (it == p->sockets.end() || it->second->id != id) return;
                p->drive(s, pending);
                it = p->sockets.find(s);
                if (it != p->sockets.end() && it->second->id == id) p->arm(s, *it->second);
            });
        }
        pool->arm(s, *st);
        return 0;
    } catch (...) {
        return -1;
    }
}

int Pool::close_socket_cb(void* userp, curl_socket_t s) {
    auto* pool = static_cast<Pool*>(userp);
    auto it = pool->sockets.find(s);
    if (it == pool->sockets.end()) return ::close(s);
    // Closing through the reactor leaves the socket's epoll entry to the
    // kernel; waits still out end as aborted and find no socket.
    boost::system::error_code ec;
    it->second->desc.close(ec);
    pool->sockets.erase(it);
    return ec ? -1 : 0;
}

void Pool::arm(curl_socket_t s, SocketState& st) {
    std::weak_ptr<Pool> weak = weak_from_this();
    const auto id = st.id;
    if ((st.what & CURL_POLL_IN) && !st.reading) {
        st.reading = true;
        st.desc.async_wait(asio::posix::stream_descriptor::wait_read, [weak, s, id](const boost::system::error_code& ec) {
            if (auto p = weak.lock()) p->on_ready(s, id, CURL_CSELECT_IN, ec);
        });
    }
    if ((st.what & CURL_POLL_OUT) && !st.writing) {
        st.writing = true;
        st.desc.async_wait(asio::posix::stream_descriptor::wait_write, [weak, s, id](const boost::system::error_code& ec) {
            if (auto p = weak.lock()) p->on_ready(s, id, CURL_CSELECT_OUT, ec);
        });
    }
}

void Pool::on_ready(curl_socket_t s, std::uint64_t id, int flag, const boost::system::error_code& ec) {
    auto it = sockets.find(s);
    if (it == sockets.end() || it->second->id != id) return;  // socket gone or replaced
    if (flag == CURL_CSELECT_IN) it->second->reading = false;
    else it->second->writing = false;
    if (ec == asio::error::operation_aborted) return;
    const int watched = (it->second->what & CURL_POLL_IN ? CURL_CSELECT_IN : 0) |
                        (it->second->what & CURL_POLL_OUT ? CURL_CSELECT_OUT : 0);
    if (!(watched & flag)) {
        // A wait left from an earlier request: kept until libcurl asks.
        it->second->idle_ready |= ec ? flag | CURL_CSELECT_ERR : flag;
        return;
    }
    drive(s, ec ? CURL_CSELECT_ERR : flag);
    it = sockets.find(s);
    if (it != sockets.end() && it->second->id == id) arm(s, *it->second);
}

// Called on the worker's thread from inside libcurl; each call replaces the last.
int Pool::timer_cb(CURLM*, long timeout_ms, void* userp) {
    auto* pool = static_cast<Pool*>(userp);
    try {
        if (timeout_ms < 0) {
            pool->timer_due.reset();  // an armed timer finds nothing due
            return 0;
        }
        if (timeout_ms == 0) {
            pool->timer_due.reset();
            if (!pool->timeout_posted) {
                std::weak_ptr<Pool> weak = pool->weak_from_this();
                asio::post(pool->exec, [weak] {
                    if (auto p = weak.lock()) {
                        p->timeout_posted = false;
                        p->drive(CURL_SOCKET_TIMEOUT, 0);
                    }
                });
                pool->timeout_posted = true;
            }
            return 0;
        }
        const auto due = Clock::now() + std::chrono::milliseconds(timeout_ms);
        pool->timer_due = due;
        if (!pool->timer_armed || due < pool->timer_at) pool->arm_timer(due);
        return 0;
    } catch (...) {
        return -1;  // nothing may be thrown through libcurl
    }
}

void Pool::arm_timer(Clock::time_point at) {
    timer.expires_at(at);  // a wait still out ends as aborted and is stale
    const auto seq = ++timer_seq;
    std::weak_ptr<Pool> weak = weak_from_this();
    timer.async_wait([weak, seq](const boost::system::error_code& ec) {
        if (auto p = weak.lock()) p->on_timer(seq, ec);
    });
    timer_armed = true;
    timer_at = at;
}

void Pool::on_timer(std::uint64_t seq, const boost::system::error_code& ec) {
    if (seq != timer_seq || ec == asio::error::operation_aborted) return;
    timer_armed = false;
    if (!timer_due) return;
    if (Clock::now() < *timer_due) {
        try {
            arm_timer(*timer_due);
            return;
        } catch (...) {
            // Cannot wait any more: let libcurl look now.
        }
    }
    timer_due.reset();
    drive(CURL_SOCKET_TIMEOUT, 0);
}

void Pool::drive(curl_socket_t s, int flags) {
    int running = 0;
    curl_multi_socket_action(multi, s, flags, &running);
    check_done();
}

void Pool::check_done() {
    int pending = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &pending)) {
        if (msg->msg != CURLMSG_DONE) continue;
        auto it = active.find(msg->easy_handle);
        if (it == active.end()) continue;
        auto t = it->second;
        CURLcode code = msg->data.result;
        curl_multi_remove_handle(multi, t->easy);
        active.erase(it);
        on_transfer_done(t, code);
    }
}

VornError Pool::transport_error(const Transfer& t, std::string_view what) const {
    return VornError::transport("error sending request for url (" + sanitization::sanitize_url(t.url) + "): " +
                                std::string(what));
}

namespace {

// The built-in roots as one certificate store, parsed once and shared by
// every TLS connection. nullptr when the bundle cannot be read.
X509_STORE* root_store() {
    static X509_STORE* const store = []() -> X509_STORE* {
        X509_STORE* s = X509_STORE_new();
        BIO* bio = BIO_new_mem_buf(vorn_ca_bundle, static_cast<int>(vorn_ca_bundle_end - vorn_ca_bundle));
        STACK_OF(X509_INFO)* infos = bio ? PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr) : nullptr;
        int added = 0;
        if (s && infos) {
            for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
                X509_INFO* info = sk_X509_INFO_value(infos, i);
                if (info->x509 && X509_STORE_add_cert(s, info->x509) == 1) ++added;
            }
        }
        if (infos) sk_X509_INFO_pop_free(infos, X509_INFO_free);
        BIO_free(bio);
        if (!s || added == 0) {
            X509_STORE_free(s);
            return nullptr;
        }
        return s;
    }();
    return store;
}

// Gives each new TLS context the built-in roots and nothing else: curl is
// told of no CA file or directory, so neither the system's store nor
// SSL_CERT_FILE counts. Sharing one parsed store keeps a request from
// copying and comparing the whole bundle, as a CA blob option would.
CURLcode ssl_ctx_cb(CURL*, void* ctx, void*) {
    X509_STORE* store = root_store();
    if (!store) return CURLE_SSL_CACERT_BADFILE;
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ctx), store);
    return CURLE_OK;
}

int sockopt_cb(void*, curl_socket_t fd, curlsocktype) {
    int count = 3;
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    return CURL_SOCKOPT_OK;
}

}  // namespace

Status Pool::configure(Transfer& t) {
    CURL* e = t.easy;
    if (t.redirects > 0) curl_easy_reset(e);
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(e, CURLOPT_URL, t.url.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.error);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, (long)CURL_HTTP_VERSION_2TLS);
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip, deflate, br");
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPIDLE, 15L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPINTVL, 15L);
    curl_easy_setopt(e, CURLOPT_SOCKOPTFUNCTION, &sockopt_cb);
    curl_easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, &Pool::close_socket_cb);
    curl_easy_setopt(e, CURLOPT_CLOSESOCKETDATA, this);
    curl_easy_setopt(e, CURLOPT_MAXAGE_CONN, 90L);
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &ssl_ctx_cb);
    t.response.attach(e);
    t.response.set_deadline(t.deadline);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &ResponseCollector::on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t.response);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &ResponseCollector::on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t.response);

    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(t.deadline - Clock::now()).count();
    const long ms = remaining < 1 ? 1L : static_cast<long>(std::min<long long>(remaining, 0x7fffffffLL));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, ms);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, ms);

    std::string proxy_url;
    if (!proxy.disabled) {
        const bool https = t.url.rfind("https:", 0) == 0;
        proxy_url = https ? proxy.https : proxy.http;
        if (proxy_url.empty()) proxy_url = proxy.all;
    }
    curl_easy_setopt(e, CURLOPT_PROXY, proxy_url.c_str());
    if (!proxy_url.empty() && !proxy.no_proxy.empty()) curl_easy_setopt(e, CURLOPT_NOPROXY, proxy.no_proxy.c_str());

    const std::string_view method = method_name(t.method);
    if (t.body) {
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body->size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.body->data());
        if (t.method != HttpMethod::Post) curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, std::string(method).c_str());
    } else if (t.method == HttpMethod::Post) {
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, "");
    } else if (t.method != HttpMethod::Get) {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, std::string(method).c_str());
    }

    if (t.header_list) {
        curl_slist_free_all(t.header_list);
        t.header_list = nullptr;
    }
    bool has_content_type = false;
    auto append = [&](const std::string& line) -> bool {
        curl_slist* next = curl_slist_append(t.header_list, line.c_str());
        if (!next) return false;
        t.header_list = next;
        return true;
    };
    for (const auto& [name, value] : t.headers) {
        std::string lname = text::ascii_lower(name);
        if (lname == "content-type") has_content_type = true;
        // "name;" is curl's way of sending a header with an empty value.
        if (!append(value.empty() ? lname + ";" : lname + ": " + value))
            return fail(VornError::transport("out of memory building request headers"));
    }
    if (!has_content_type) {
        if (!t.content_type.empty()) append("content-type: " + t.content_type);
        else if (t.body || t.method == HttpMethod::Post) append("Content-Type:");  // curl would add its own
    }
    append("Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.header_list);
    return {};
}

void Pool::start(const std::shared_ptr<Transfer>& t) {
    if (t->finished) return;  // cancelled before it began
    if (!idle_easy.empty()) {
        t->easy = idle_easy.back();
        idle_easy.pop_back();
    } else {
        t->easy = curl_easy_init();
    }
    if (!t->easy) {
        finish(t, fail(VornError::transport("could not create a transfer handle")));
        return;
    }
    if (auto ok = configure(*t); !ok) {
        finish(t, fail(std::move(ok.error())));
        return;
    }
    submit(t);
}

void Pool::submit(const std::shared_ptr<Transfer>& t) {
    active.emplace(t->easy, t);
    if (CURLMcode rc = curl_multi_add_handle(multi, t->easy); rc != CURLM_OK) {
        active.erase(t->easy);
        finish(t, fail(transport_error(*t, curl_multi_strerror(rc))));
        return;
    }
    // libcurl's own cache size follows the number of transfers still running,
    // so the tail of a burst would close the connections the next burst
    // needs. The cache instead grows to the most transfers this pool has run
    // at once, never below a floor that covers the few hosts of one exchange.
    // Connections per host stay unlimited: the pool queues no request.
    const long wanted = std::max(kMinConnectionCache, static_cast<long>(active.size()));
    if (wanted > cache_size && curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, wanted) == CURLM_OK) cache_size = wanted;
}

void Pool::abort(const std::shared_ptr<Transfer>& t) {
    if (t->finished) return;
    if (t->easy && active.erase(t->easy)) curl_multi_remove_handle(multi, t->easy);
    finish(t, fail(VornError::transport("operation was cancelled")));
}

void Pool::release_easy(Transfer& t) {
    if (!t.easy) return;
    // The handle is out of the multi handle by now. Reset, it holds no
    // option of this transfer (its buffers, headers and error text go with
    // the transfer) and serves the next one as a fresh handle would.
    CURL* e = std::exchange(t.easy, nullptr);
    curl_easy_reset(e);
    if (idle_easy.size() < static_cast<std::size_t>(cache_size)) {
        try {
            idle_easy.push_back(e);
            return;
        } catch (const std::bad_alloc&) {
        }
    }
    curl_easy_cleanup(e);
}

void Pool::finish(const std::shared_ptr<Transfer>& t, Result<HttpResponse> result) {
    if (t->finished) return;
    t->finished = true;
    release_easy(*t);
    if (t->completion) {
        auto c = std::move(t->completion);
        c->complete(std::move(result));
    }
    t->pool.reset();
}

void Pool::on_transfer_done(const std::shared_ptr<Transfer>& t, CURLcode code) {
    if (t->finished) return;
    try {
        next_step(t, code);
    } catch (const std::bad_alloc&) {
        finish(t, fail(transport_error(*t, "out of memory while receiving the response")));
    }
}

void Pool::next_step(const std::shared_ptr<Transfer>& t, CURLcode code) {
    if (code != CURLE_OK) {
        if (t->response.failure() != ResponseCollector::Failure::None) {
            finish(t, fail(transport_error(*t, t->response.failure_reason())));
            return;
        }
        std::string what = t->error[0] ? std::string(t->error) : std::string(curl_easy_strerror(code));
        finish(t, fail(transport_error(*t, what)));
        return;
    }
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    char* location = nullptr;
    if (redirect) curl_easy_getinfo(t->easy, CURLINFO_REDIRECT_URL, &location);
    if (redirect && location && *location) {
        std::string next(location);
        if (++t->redirects > kMaxRedirects) {
            finish(t, fail(transport_error(*t, "too many redirects")));
            return;
        }
        auto next_origin = origin_of(next);
        if (!next_origin || (next_origin->scheme != "http" && next_origin->scheme != "https")) {
            finish(t, fail(transport_error(*t, "redirect to an unsupported URL")));
            return;
        }
        // The origin is worked out only when a redirect needs it: most
        // requests never see one.
        if (!t->origin) t->origin = origin_of(t->url);
        if (!t->origin || !(*t->origin == *next_origin)) {
            // Credentials (API keys, signatures, passphrases) stay with the
            // origin the caller addressed.
            for (auto it = t->headers.begin(); it != t->headers.end();) {
                if (safe_across_origins(text::ascii_lower(it->first))) ++it;
                else it = t->headers.erase(it);
            }
            t->origin = next_origin;
        }
        if ((status == 301 || status == 302 || status == 303) && t->method != HttpMethod::Get) {
            if (status == 303 || t->method == HttpMethod::Post) {
                t->method = HttpMethod::Get;
                t->body.reset();
                t->content_type.clear();
                for (auto it = t->headers.begin(); it != t->headers.end();) {
                    if (text::ascii_lower(it->first) == "content-type") it = t->headers.erase(it);
                    else ++it;
                }
            }
        }
        if (Clock::now() >= t->deadline) {
            finish(t, fail(transport_error(*t, "operation timed out")));
            return;
        }
        t->url = std::move(next);
        t->response.reset();
        t->error[0] = 0;
        if (auto ok = configure(*t); !ok) {
            finish(t, fail(std::move(ok.error())));
            return;
        }
        submit(t);
        return;
    }
    finish(t, t->response.take(static_cast<std::uint16_t>(status)));
}

namespace {

constexpr const char* kCannotBuild = "could not create the HTTP client";

std::shared_ptr<Pool> make_pool(std::chrono::nanoseconds timeout) {
    curl_global();
    CURLM* multi = curl_multi_init();
    if (!multi) return nullptr;
    curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    std::shared_ptr<Pool> pool;
    try {
        pool = std::make_shared<Pool>(timeout, multi);
    } catch (...) {
        curl_multi_cleanup(multi);
        throw;
    }
    pool->install_callbacks();
    return pool;
}

}  // namespace

SharedPool::SharedPool(std::shared_ptr<Pool> pool) : timeout(pool->timeout), current_(new std::shared_ptr<Pool>(std::move(pool))) {}

SharedPool::~SharedPool() {
    auto* holder = current_.load(std::memory_order_acquire);
    // A pool inherited through fork() is the parent's: closing its
    // connections or its event registrations here would break the parent's.
    if ((*holder)->generation == fork_generation()) delete holder;
}

std::shared_ptr<Pool> SharedPool::renew(std::shared_ptr<Pool>* seen) {
    auto fresh = make_pool(timeout);
    if (!fresh) return nullptr;
    auto* holder = new std::shared_ptr<Pool>(std::move(fresh));
    if (current_.compare_exchange_strong(seen, holder, std::memory_order_acq_rel)) return *holder;  // the old one is left
    delete holder;  // another thread renewed it first
    return *seen;
}

}  // namespace detail

Result<AsyncHttpClient> AsyncHttpClient::create(std::chrono::nanoseconds total_timeout) {
    auto pool = detail::make_pool(total_timeout);
    if (!pool) return fail(VornError::transport(detail::kCannotBuild));
    return AsyncHttpClient(std::make_shared<detail::SharedPool>(std::move(pool)));
}

std::chrono::nanoseconds AsyncHttpClient::timeout() const noexcept { return pool_->timeout; }

const void* AsyncHttpClient::affinity() const noexcept { return pool_->peek(); }

namespace {

// Checks and flattens the request before anything touches the network.
Result<std::shared_ptr<detail::Transfer>> prepare(HttpRequest&& request, std::chrono::nanoseconds timeout) {
    VORN_TRY(base, request.url());
    std::string full = std::move(base);
    if (!request.query_pairs.empty()) {
        std::string fragment;
        if (auto h = full.find('#'); h != std::string::npos) {
            fragment = full.substr(h);
            full.resize(h);
        }
        full.push_back(full.find('?') == std::string::npos ? '?' : '&');
        full += url::form_encode_pairs(request.query_pairs);
        full += fragment;
    }
    for (const auto& [name, value] : request.headers) {
        bool name_ok = !name.empty();
        for (unsigned char c : name) name_ok = name_ok && is_token_char(c);
        if (!name_ok) return fail_message("invalid header name " + quoted(name) + ": invalid HTTP header name");
        if (is_framing_header(name))
            return fail_message("invalid header name " + quoted(name) + ": this header is set from the request itself");
        for (unsigned char c : value) {
            if (c <= 8 || (c >= 10 && c <= 31) || c == 127)
                return fail_message("invalid header value for " + quoted(name) + ": failed to parse header value");
        }
    }
    auto t = std::make_shared<detail::Transfer>();
    t->method = request.method;
    t->url = std::move(full);
    t->headers = std::move(request.headers);
    t->deadline = time::deadline_after(timeout);
    if (auto* form = std::get_if<FormBody>(&request.body)) {
        t->body = url::form_encode_pairs(form->pairs);
        t->content_type = "application/x-www-form-urlencoded";
    } else if (auto* j = std::get_if<json::Value>(&request.body)) {
        t->body = j->dump();
        t->content_type = "application/json";
    } else if (auto* raw = std::get_if<RawBody>(&request.body)) {
        t->body = std::move(raw->bytes);
    }
    return t;
}

struct InitiateTransfer {
    std::shared_ptr<detail::Transfer> transfer;

    template <class Handler>
    void operator()(Handler&& handler) {
        auto slot = asio::get_associated_cancellation_slot(handler);
        auto& t = transfer;
        auto pool = t->pool;
        t->completion = std::make_unique<detail::CompletionImpl<std::decay_t<Handler>>>(std::forward<Handler>(handler), slot);
        if (slot.is_connected()) {
            std::weak_ptr<detail::Transfer> weak = t;
            slot.assign([weak, pool](asio::cancellation_type) {
                asio::post(pool->exec, [weak, pool] {
                    if (auto t = weak.lock()) pool->abort(t);
                });
            });
        }
        // Started at once when the request is made on the pool's own worker
        // (its completion is always posted, never run from here).
        asio::dispatch(pool->exec, [t, pool] { pool->start(t); });
    }
};

// `pool` is empty when the client's pool could not be renewed after fork().
asio::awaitable<Result<HttpResponse>> run_execute(std::shared_ptr<detail::Pool> pool, HttpRequest request) {
    if (!pool) co_return fail(VornError::transport(detail::kCannotBuild));
    auto prepared = prepare(std::move(request), pool->timeout);
    if (!prepared) co_return fail(std::move(prepared.error()));
    InitiateTransfer initiation;
    initiation.transfer = std::move(*prepared);
    initiation.transfer->pool = pool;
    // Kept out of the co_await expression: GCC 12 mishandles the lifetime of
    // aggregate temporaries there.
    auto result = co_await asio::async_initiate<decltype(asio::use_awaitable), void(Result<HttpResponse>)>(
        std::move(initiation), asio::use_awaitable);
    co_return result;
}

}  // namespace

asio::awaitable<Result<HttpResponse>> AsyncHttpClient::execute(HttpRequest request) const {
    return run_execute(pool_->get(), std::move(request));
}

Result<BlockingHttpClient> BlockingHttpClient::create(std::chrono::nanoseconds total_timeout) {
    VORN_TRY(c, AsyncHttpClient::create(total_timeout));
    return BlockingHttpClient(std::move(c));
}

Result<HttpResponse> BlockingHttpClient::execute(HttpRequest request) const {
    return block_on(client_.execute(std::move(request)), client_.affinity());
}

}  // namespace vorn::http
