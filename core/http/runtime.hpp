#pragma once
// Runtimes and the blocking bridge.
//
// A Runtime is an io_context served by a fixed set of named worker threads.
// A WorkerSet is a set of one-thread Runtimes: work given the same affinity
// (an object's address) runs on the same worker, so that the steps of one
// operation, and the operations of one connection pool or socket, hand over
// on one thread instead of waking another at every step.
//
// The shared runtime ("vorn-runtime" workers) runs every synchronous
// operation and drives the HTTP connection pools; it is built on first use
// and never shut down.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "error/error.hpp"

namespace vorn::http {

namespace asio = boost::asio;

class Runtime {
public:
    // Starts `threads` workers (0: one per processor core) named `name`.
    Runtime(std::string name, unsigned threads);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    asio::io_context& context() noexcept { return ctx_; }
    asio::io_context::executor_type executor() noexcept { return ctx_.get_executor(); }
    asio::strand<asio::io_context::executor_type> make_strand() { return asio::make_strand(ctx_); }
    // True when the calling thread is one of this runtime's workers.
    bool on_worker_thread() const noexcept;

private:
    void forget(unsigned unstarted) noexcept;

    asio::io_context ctx_;
    asio::executor_work_guard<asio::io_context::executor_type> guard_;
    std::vector<std::thread> threads_;
};

class WorkerSet {
public:
    // `workers` one-thread runtimes (0: one per processor core) named `name`.
    WorkerSet(std::string name, unsigned workers);
    WorkerSet(const WorkerSet&) = delete;
    WorkerSet& operator=(const WorkerSet&) = delete;

    // The worker of `affinity`, always the same one; none: each in turn.
    Runtime& pick(const void* affinity = nullptr) noexcept;

private:
    std::vector<std::unique_ptr<Runtime>> workers_;
    std::atomic<std::size_t> next_{0};
};

// The process-wide runtime, built on first use. Throws std::runtime_error
// ("the shared runtime could not be initialised: ...") when the system refuses
// its threads; the next call tries again.
WorkerSet& shared_runtime();

inline constexpr const char* kClosedChannel = "receiving on a closed channel";

namespace detail {

// A channel with room for exactly one value.
template <class T>
struct OneSlot {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<T> value;
    bool closed = false;

    void send(T v) {
        {
            std::lock_guard lk(mu);
            value.emplace(std::move(v));
            closed = true;
        }
        cv.notify_one();
    }
    void close() {
        {
            std::lock_guard lk(mu);
            closed = true;
        }
        cv.notify_one();
    }
    std::optional<T> recv() {
        std::unique_lock lk(mu);
        cv.wait(lk, [&] { return closed; });
        return std::move(value);
    }
};

}  // namespace detail

// Runs the operation on the shared runtime, on the worker of `affinity` (the
// connection pool it uses: see AsyncHttpClient::affinity), and blocks the
// calling thread (never a runtime worker) until it finishes. An operation
// that ends without a result gives VornError::Runtime "receiving on a closed
// channel".
template <class T>
Result<T> block_on(asio::awaitable<Result<T>> op, const void* affinity = nullptr) {
    auto slot = std::make_shared<detail::OneSlot<Result<T>>>();
    auto& rt = shared_runtime().pick(affinity);
    asio::co_spawn(rt.make_strand(), std::move(op), [slot](std::exception_ptr e, Result<T> r) {
        if (e) slot->close();
        else slot->send(std::move(r));
    });
    auto out = slot->recv();
    if (!out) return fail(VornError::runtime(kClosedChannel));
    return std::move(*out);
}

}  // namespace vorn::http
