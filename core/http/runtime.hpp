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
//
// A child process made by fork() has none of its parent's threads, and the
// parent's event loops, sockets and connections are not its own to use.
// Everything bound to a runtime therefore notes the fork generation it was
// made in: the child builds fresh runtimes (and pools) on first use and
// leaves what it inherited untouched, never torn down.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include <semaphore.h>

#include <atomic>
#include <cerrno>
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

// How many fork() calls lie between the first process and this one; 0 in a
// process that was not made by fork().
unsigned fork_generation() noexcept;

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

    // The fork generation the workers were started in.
    unsigned generation() const noexcept { return generation_; }

private:
    std::vector<std::unique_ptr<Runtime>> workers_;
    std::atomic<std::size_t> next_{0};
    const unsigned generation_ = fork_generation();
};

// A worker set built on first use, and built again on first use in a child
// process made by fork(). Lives for the process.
class LazyWorkerSet {
public:
    explicit LazyWorkerSet(std::string name);
    LazyWorkerSet(const LazyWorkerSet&) = delete;
    LazyWorkerSet& operator=(const LazyWorkerSet&) = delete;

    // Throws what WorkerSet's constructor throws; the next call tries again.
    WorkerSet& get() {
        WorkerSet* set = set_.load(std::memory_order_acquire);
        if (set && set->generation() == fork_generation()) [[likely]] return *set;
        return build();
    }

    // In a child process, before any other thread exists: forgets a build
    // that a parent thread was in the middle of.
    void after_fork_in_child() noexcept;

private:
    WorkerSet& build();

    const std::string name_;
    std::mutex mu_;
    std::atomic<WorkerSet*> set_{nullptr};
};

// The process-wide runtime, built on first use. Throws std::runtime_error
// ("the shared runtime could not be initialised: ...") when the system refuses
// its threads; the next call tries again.
WorkerSet& shared_runtime();

inline constexpr const char* kClosedChannel = "receiving on a closed channel";

namespace detail {

// A channel with room for exactly one value. The receiver waits on a
// semaphore, whose wait, unlike a condition variable's, returns when a signal
// handler interrupts it.
template <class T>
struct OneSlot {
    OneSlot() noexcept { sem_init(&ready, 0, 0); }
    ~OneSlot() { sem_destroy(&ready); }
    OneSlot(const OneSlot&) = delete;
    OneSlot& operator=(const OneSlot&) = delete;

    void send(T v) {
        value.emplace(std::move(v));
        sem_post(&ready);
    }
    void close() noexcept { sem_post(&ready); }

    // Waits for send() or close(). Each signal handler that interrupts the
    // wait is followed by `interrupted()`; when that returns true the wait
    // ends and false is returned.
    template <class Interrupted>
    bool wait(Interrupted& interrupted) {
        while (sem_wait(&ready) != 0) {
            if (errno == EINTR && interrupted()) return false;
        }
        return true;
    }

    sem_t ready;
    std::optional<T> value;  // written before the post, read after the wait
};

// One slot and the signal that cancels the operation filling it.
template <class T>
struct CancellableSlot : OneSlot<T> {
    asio::cancellation_signal signal;
    bool finished = false;  // on the operation's strand
};

}  // namespace detail

// Runs the operation on the shared runtime, on the worker of `affinity` (the
// connection pool it uses: see AsyncHttpClient::affinity), and blocks the
// calling thread (never a runtime worker) until it finishes. An operation
// that ends without a result gives VornError::Runtime "receiving on a closed
// channel".
//
// A worker of the shared runtime is one thread, which orders the steps of
// the operation by itself: they run on its executor without a strand.
template <class T>
Result<T> block_on(asio::awaitable<Result<T>> op, const void* affinity = nullptr) {
    auto slot = std::make_shared<detail::OneSlot<Result<T>>>();
    auto& rt = shared_runtime().pick(affinity);
    asio::co_spawn(rt.executor(), std::move(op), [slot](std::exception_ptr e, Result<T> r) {
        if (e) slot->close();
        else slot->send(std::move(r));
    });
    auto never = [] { return false; };
    slot->wait(never);
    if (!slot->value) return fail(VornError::runtime(kClosedChannel));
    return std::move(*slot->value);
}

// As block_on, for a caller that must answer signals while it waits. After
// each signal handler that interrupts the wait, `interrupted()` runs on the
// calling thread; when it returns true the operation is cancelled (a terminal
// cancellation through its slot: an HTTP transfer is aborted) and nothing is
// returned, so that the caller reports what interrupted it. The operation
// then winds down on its own.
template <class T, class Interrupted>
std::optional<Result<T>> block_on_interruptible(asio::awaitable<Result<T>> op, const void* affinity,
                                                Interrupted interrupted) {
    auto slot = std::make_shared<detail::CancellableSlot<Result<T>>>();
    // The cancellation below runs on the operation's one worker thread, never
    // beside a step of it.
    auto worker = shared_runtime().pick(affinity).executor();
    asio::co_spawn(worker, std::move(op),
                   asio::bind_cancellation_slot(slot->signal.slot(), [slot](std::exception_ptr e, Result<T> r) {
                       slot->finished = true;
                       if (e) slot->close();
                       else slot->send(std::move(r));
                   }));
    if (!slot->wait(interrupted)) {
        asio::post(worker, [slot] {
            if (!slot->finished) slot->signal.emit(asio::cancellation_type::terminal);
        });
        return std::nullopt;
    }
    if (!slot->value) return fail(VornError::runtime(kClosedChannel));
    return std::move(*slot->value);
}

}  // namespace vorn::http
