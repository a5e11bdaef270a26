/*
 * A Bybit REST client that turns method, path, query pairs and an optional JSON body into HTTP
 * requests and sends them. Every request takes the same path: a credential check for signed calls,
 * a timestamp, then build_request, which sorts the pairs, sets the body and signs, and finally the
 * HTTP client. When server time sync is on, the clock offset lives in a shared cell, so copies of
 * a client learn it once. send runs the BybitCall plans that the per-area plan functions produce.
 */
#include "exchanges/bybit/client.hpp"

#include <algorithm>

#include "http/runtime.hpp"

namespace vorn::exchanges::bybit {

// signer_ is created only when both key and secret are present; otherwise it stays null, and
// credentials() keeps signing from using it.
BybitClient::BybitClient(std::string base_url, std::optional<std::string> api_key,
                         std::optional<std::string> api_secret, std::uint64_t recv_window, bool sync_server_time,
                         exchange::ExchangeHttpClient http)
    : base_url_(std::move(base_url)),
      api_key_(std::move(api_key)),
      api_secret_(std::move(api_secret)),
      recv_window_(recv_window),
      sync_server_time_(sync_server_time),
      http_(std::move(http)),
      time_offset_(std::make_shared<TimeOffset>()) {
    // Every client, public or signed, gets the Bybit response validator.
    http_.set_validator(std::make_shared<BybitResponseValidator>());
    if (api_key_ && api_secret_) signer_ = std::make_shared<BybitSigner>(*api_key_, *api_secret_, recv_window_);
}

// Fails only if the HTTP client cannot be created for the given timeout.
Result<BybitClient> BybitClient::with_base_url(std::optional<std::string> api_key,
                                               std::optional<std::string> api_secret, std::uint64_t recv_window,
                                               bool sync_server_time, std::chrono::nanoseconds timeout,
                                               std::string base_url) {
    VORN_TRY(http, exchange::ExchangeHttpClient::create(timeout));
    return BybitClient(std::move(base_url), std::move(api_key), std::move(api_secret), recv_window, sync_server_time,
                       std::move(http));
}

Result<BybitClient> BybitClient::create(std::optional<std::string> api_key, std::optional<std::string> api_secret,
                                        std::uint64_t recv_window, bool sync_server_time,
                                        std::chrono::nanoseconds timeout) {
    return with_base_url(std::move(api_key), std::move(api_secret), recv_window, sync_server_time, timeout,
                         std::string(kDefaultBaseUrl));
}

// Has no key or secret, so any signed request fails in credentials() before it is sent.
Result<BybitClient> BybitClient::public_client(std::uint64_t recv_window, bool sync_server_time,
                                               std::chrono::nanoseconds timeout) {
    return create(std::nullopt, std::nullopt, recv_window, sync_server_time, timeout);
}

// The returned views point into this client's members and are valid only while it lives.
Result<std::pair<std::string_view, std::string_view>> BybitClient::credentials() const {
    if (!api_key_ || !api_secret_) return fail_message("Signed request requires API Key and Secret.");
    return std::pair<std::string_view, std::string_view>(*api_key_, *api_secret_);
}

Result<http::HttpRequest> BybitClient::build_request(HttpMethod method, std::string path, Params pairs,
                                                     std::optional<std::string> body, bool signed_request,
                                                     std::uint64_t timestamp_ms) const {
    // Names only, stable: equal names keep the caller's order.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // GET pairs become the query string. A POST gets the raw body text, and a POST with no body is
    // sent empty.
    http::HttpRequest request(method, base_url_, std::move(path));
    // The JSON content type is set on every request, GET included.
    request.set_header("Content-Type", "application/json");
    if (method == HttpMethod::Get) {
        request.query_pairs = std::move(pairs);
    } else if (body) {
        request.set_raw(std::move(*body));
    }
    if (!signed_request) return request;
    // Checks credentials again here, so signer_ is non-null before it is used.
    VORN_TRY_VOID(credentials());
    VORN_TRY_VOID(signer_->sign(request, timestamp_ms));
    return request;
}

// Unsigned requests, or requests with sync turned off, use the local clock. Otherwise the server
// offset is fetched once under the cell's lock and reused by later calls.
boost::asio::awaitable<Result<std::uint64_t>> BybitClient::timestamp(bool signed_request) const {
    if (!signed_request || !sync_server_time_) co_return exchange::unix_timestamp_ms();
    // Keep the cell alive across the awaits: the caller's copy may be moved.
    const std::shared_ptr<TimeOffset> cell = time_offset_;
    // A cancelled wait for the lock fails the request instead of falling back to the local clock.
    if (!co_await cell->lock.lock()) co_return fail(VornError::runtime("server-time wait was cancelled"));
    // The guard releases the lock on every return path below, the failures included.
    async::AsyncLockGuard guard(cell->lock);
    std::int64_t offset = 0;
    if (cell->offset_ms) {
        offset = *cell->offset_ms;
    } else {
        VORN_CO_TRY(before, exchange::unix_timestamp_ms());
        // The server-time request is a plain unsigned GET made through the underlying HTTP client.
        auto answer = co_await http_.http().execute(http::HttpRequest(HttpMethod::Get, base_url_, std::string(kServerTimePath)));
        VORN_CO_TRY(after, exchange::unix_timestamp_ms());
        std::optional<std::uint64_t> server;
        if (answer) {
            if (auto body = answer->json()) server = signing::extract_server_time_ms(*body);
        }
        // A failed synchronisation leaves the offset unset: this request uses
        // the local clock and the next signed request asks again, so one
        // unlucky answer does not pin a skewed clock for the client's life.
        if (server) {
            // The midpoint of the local times before and after estimates when the server read its
            // clock. For example, before 1000, after 1200 and server 1150 give mid 1100 and an
            // offset of +50. Server 1050 gives -50 through the signed cast.
            const std::uint64_t mid = (before + after) >> 1;
            cell->offset_ms = static_cast<std::int64_t>(*server - mid);
            offset = *cell->offset_ms;
        }
    }
    VORN_CO_TRY(now, exchange::unix_timestamp_ms());
    const std::int64_t stamp = static_cast<std::int64_t>(now) + offset;
    // A negative offset larger than the local time would make the stamp negative, so it fails.
    if (stamp < 0) co_return fail(VornError::runtime("out of range integral type conversion attempted"));
    co_return static_cast<std::uint64_t>(stamp);
}

boost::asio::awaitable<Result<http::HttpResponse>> BybitClient::request_raw(HttpMethod method, std::string path,
                                                                            Params pairs,
                                                                            std::optional<std::string> body,
                                                                            bool signed_request) const {
    // Without credentials a signed request fails before anything is sent,
    // the server-time fetch included.
    if (signed_request) VORN_CO_TRY_VOID(credentials());
    VORN_CO_TRY(ts, co_await timestamp(signed_request));
    VORN_CO_TRY(request, build_request(method, std::move(path), std::move(pairs), std::move(body), signed_request, ts));
    // Returns the response as HttpResponse, while request below hands it through execute as
    // Served.
    co_return co_await http_.execute_raw(std::move(request), false);
}

BybitClient::Served BybitClient::request(HttpMethod method, std::string path, Params pairs,
                                         std::optional<std::string> body, bool signed_request) const {
    // Without credentials a signed request fails before anything is sent,
    // the server-time fetch included.
    if (signed_request) VORN_CO_TRY_VOID(credentials());
    VORN_CO_TRY(ts, co_await timestamp(signed_request));
    VORN_CO_TRY(request, build_request(method, std::move(path), std::move(pairs), std::move(body), signed_request, ts));
    co_return co_await http_.execute(std::move(request), false);
}

// Takes the client by value and moves it into the coroutine, so the client lives until block_on
// finishes.
Result<http::HttpResponse> BybitClient::request_raw_blocking(BybitClient self, HttpMethod method, std::string path,
                                                             Params pairs, std::optional<std::string> body,
                                                             bool signed_request) {
    auto run = [](BybitClient client, HttpMethod m, std::string p, Params q, std::optional<std::string> b,
                  bool s) -> boost::asio::awaitable<Result<http::HttpResponse>> {
        co_return co_await client.request_raw(m, std::move(p), std::move(q), std::move(b), s);
    };
    // Reads the affinity before self is moved into run.
    const void* affinity = self.affinity();
    return http::block_on(run(std::move(self), method, std::move(path), std::move(pairs), std::move(body),
                              signed_request),
                          affinity);
}

BybitClient::Served BybitClient::get_request(std::string path, Params query) const {
    // Requests made through this helper are always signed.
    co_return co_await request(HttpMethod::Get, std::move(path), std::move(query), std::nullopt, true);
}

BybitClient::Served BybitClient::post_request(std::string path, json::Value body) const {
    // The JSON body is dumped to text, and a POST carries no query pairs.
    co_return co_await request(HttpMethod::Post, std::move(path), {}, body.dump(), true);
}

// A call is signed unless it is marked public. GET sends its query pairs, and any other method
// sends its dumped body with no query.
BybitClient::Served BybitClient::send(BybitCall call) const {
    if (call.method == HttpMethod::Get) {
        co_return co_await request(HttpMethod::Get, std::string(call.path), std::move(call.query), std::nullopt,
                                   !call.is_public);
    }
    co_return co_await request(call.method, std::string(call.path), {}, call.body.dump(), !call.is_public);
}

}  // namespace vorn::exchanges::bybit
