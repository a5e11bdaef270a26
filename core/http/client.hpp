#pragma once
// The pooled HTTPS client: libcurl's multi interface driven by the shared
// runtime's event loop. One total time-out bounds each request; copies of a
// client share its connection pool. A child process made by fork() gets a
// pool of its own on first use.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>

#include "error/error.hpp"
#include "http/message.hpp"

namespace vorn::http {

namespace detail { class SharedPool; }

class AsyncHttpClient {
public:
    // VornError::Transport when the HTTP client cannot be built.
    static Result<AsyncHttpClient> create(std::chrono::nanoseconds total_timeout);

    // Sends the request and returns the whole response, whatever its status.
    // URL and header problems are VornError::Message and nothing is sent;
    // network, TLS, proxy, redirect, time-out and body failures are
    // VornError::Transport. Cancelling the awaiting coroutine aborts the
    // transfer.
    boost::asio::awaitable<Result<HttpResponse>> execute(HttpRequest request) const;

    std::chrono::nanoseconds timeout() const noexcept;

    // The connection pool's address: operations run with this affinity
    // (block_on, the worker sets of the runtime) on the worker that drives
    // the pool, so a request hands over on one thread.
    const void* affinity() const noexcept;

private:
    explicit AsyncHttpClient(std::shared_ptr<detail::SharedPool> pool) : pool_(std::move(pool)) {}
    std::shared_ptr<detail::SharedPool> pool_;
};

class BlockingHttpClient {
public:
    static Result<BlockingHttpClient> create(std::chrono::nanoseconds total_timeout);
    // Runs the request on the shared runtime and waits for it.
    Result<HttpResponse> execute(HttpRequest request) const;
    const AsyncHttpClient& inner() const noexcept { return client_; }

private:
    explicit BlockingHttpClient(AsyncHttpClient c) : client_(std::move(c)) {}
    AsyncHttpClient client_;
};

}  // namespace vorn::http
