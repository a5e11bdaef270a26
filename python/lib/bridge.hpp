#pragma once
// Runs C++ operations for Python: synchronously on the shared runtime with the
// interpreter lock released, or as an asyncio future completed from the
// bridge's own runtime. Cancelling the future cancels the operation.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>

#include "error/error.hpp"
#include "http/runtime.hpp"
#include "lib/convert.hpp"
#include "lib/py.hpp"

namespace vorn_native {

namespace asio = boost::asio;

// Raises the internal failure of the binding layer (a C++ exception that
// escaped, such as a runtime that could not start) as RuntimeError.
PyObject* raise_internal(const char* what);

// A worker of the bridge ("vorn-bridge" threads, each running its own
// io_context), built on first use. Operations given the same `affinity` (an
// object's address) run on the same worker, so that the operations of one
// socket share the thread its session lives on; none takes turns.
vorn::http::Runtime& bridge_runtime(const void* affinity = nullptr);

// The worker of the shared runtime that drives the connection pool of an
// HTTP client (`affinity`: AsyncHttpClient::affinity). Awaitable requests run
// there, so that a request hands over on one thread.
inline vorn::http::Runtime& pool_worker(const void* affinity) { return vorn::http::shared_runtime().pick(affinity); }

class LoopInbox;

// One awaitable handed to asyncio: the future, and the signal that cancels
// the C++ side. The outcome is made into Python objects and set on the
// future on the loop's own thread: the runtime thread that finishes the
// operation hands it over through the loop's inbox and never waits for the
// interpreter lock.
class BridgeTask : public std::enable_shared_from_this<BridgeTask> {
public:
    // What finishes the future: runs on the loop's thread with the GIL
    // held, once.
    struct Settle {
        virtual ~Settle() = default;
        virtual void run(BridgeTask& task) = 0;
    };

    // Needs a running event loop (else RuntimeError from asyncio). Returns
    // nullptr with a Python error set on failure. GIL held.
    static std::shared_ptr<BridgeTask> create(vorn::http::Runtime& worker);

    asio::strand<asio::io_context::executor_type>& strand() noexcept { return strand_; }
    asio::cancellation_slot slot() noexcept { return signal_.slot(); }
    PyObject* future() const noexcept { return future_; }

    // Any thread, no GIL: hands `settle(task)` to the loop's thread.
    template <class F>
    void complete(F settle) {
        struct Impl final : Settle {
            explicit Impl(F f) : f(std::move(f)) {}
            void run(BridgeTask& task) override { f(task); }
            F f;
        };
        complete_with(std::make_unique<Impl>(std::move(settle)));
    }

    // For `settle`, on the loop's thread. True while the future still waits
    // for an outcome (it was neither cancelled nor given up).
    bool wanted() const;
    // Sets the future's outcome; each steals its argument.
    void set_result(PyObject* value);
    void set_exception(PyObject* exc);
    // Takes the current Python error as the outcome.
    void set_current_error();

    // Called (GIL held) when the future completes; cancels the C++ side when
    // the future was cancelled.
    void on_future_done();
    // GIL held: the awaitable handed out for the future was dropped without
    // being awaited. Nobody waits for the outcome: the C++ side is cancelled.
    void drop_unawaited();
    // Loop thread, GIL held: runs the settle handed over by complete().
    void run_settle();
    // GIL held: settles without a future (the value is dropped), for a loop
    // that is gone.
    void give_up();

    ~BridgeTask();

private:
    explicit BridgeTask(vorn::http::Runtime& worker);
    void complete_with(std::unique_ptr<Settle> settle);
    // Without the GIL, as the interpreter goes away: lets go of everything
    // Python without touching it.
    void abandon() noexcept;
    void cancel_operation();

    asio::strand<asio::io_context::executor_type> strand_;
    asio::cancellation_signal signal_;
    std::shared_ptr<LoopInbox> inbox_;  // none: the loop takes call_soon_threadsafe instead
    PyObject* loop_ = nullptr;          // only without an inbox
    PyObject* future_ = nullptr;
    std::unique_ptr<Settle> settle_;
};

// The running event loop (asyncio.get_running_loop()); nullptr with
// asyncio's RuntimeError set when no loop runs. GIL held.
PyObject* running_loop();

// True on the thread that runs Python's signal handlers. GIL held.
inline bool runs_signal_handlers() noexcept { return _PyOS_IsMainThread() != 0; }

// Runs `op` on the shared runtime (on the worker of `affinity`, see
// block_on) with the interpreter lock released. On the main thread a signal
// wakes the wait as it would wake time.sleep: its Python handler runs, and
// when the handler raises (Ctrl-C's KeyboardInterrupt) the operation is
// cancelled and the handler's exception is what the call raises.
template <class T, class Convert>
PyObject* run_sync(asio::awaitable<vorn::Result<T>> op, Convert convert, const void* affinity = nullptr) {
    std::optional<vorn::Result<T>> result;
    try {
        if (runs_signal_handlers()) {
            GilRelease released;
            result = vorn::http::block_on_interruptible(std::move(op), affinity,
                                                        [&released] { return released.signal_handler_raised(); });
        } else {
            GilRelease released;
            result.emplace(vorn::http::block_on(std::move(op), affinity));
        }
    } catch (const std::exception& e) {
        return raise_internal(e.what());
    }
    if (!result) return nullptr;  // a signal handler raised
    if (!*result) return to_py_runtime_error(result->error());
    return convert(std::move(**result));
}

// The awaitable a Python method returns for `task`: awaiting it awaits the
// task's future, and any other use of it (future methods such as cancel()
// and add_done_callback() reach the future through it) hands the future
// over; dropped unused, it cancels the operation. nullptr with a Python
// error set on failure.
PyObject* pending_awaitable(const std::shared_ptr<BridgeTask>& task, Ref future);

// Starts `op` on `worker` (a bridge worker, see bridge_runtime, or the
// worker of an HTTP pool, see pool_worker); `future` receives its asyncio
// future. A
// value whose future was cancelled before it could be delivered is dropped:
// operations that must not lose what they took (a receive) take it only
// once the awaiting coroutine resumes (receive.hpp).
template <class T, class Convert>
std::shared_ptr<BridgeTask> start_async(asio::awaitable<vorn::Result<T>> op, Convert convert,
                                        vorn::http::Runtime& worker, Ref& future) {
    std::shared_ptr<BridgeTask> task;
    try {
        task = BridgeTask::create(worker);
    } catch (const std::exception& e) {
        raise_internal(e.what());
        return nullptr;
    }
    if (!task) return nullptr;
    future = Ref::borrow(task->future());
    asio::co_spawn(
        task->strand(), std::move(op),
        asio::bind_cancellation_slot(task->slot(), [task, convert](std::exception_ptr e, vorn::Result<T> r) mutable {
            task->complete([e, r = std::move(r), convert = std::move(convert)](BridgeTask& t) mutable {
                if (!t.wanted()) return;
                if (e) {
                    t.set_exception(exception_for(vorn::VornError::runtime(vorn::http::kClosedChannel)).release());
                } else if (!r) {
                    Ref exc = exception_for(r.error());
                    if (exc) t.set_exception(exc.release());
                    else t.set_current_error();
                } else {
                    PyObject* value = convert(std::move(*r));
                    if (value) t.set_result(value);
                    else t.set_current_error();
                }
            });
        }));
    return task;
}

// start_async for Python's caller: the awaitable of pending_awaitable.
template <class T, class Convert>
PyObject* run_async(asio::awaitable<vorn::Result<T>> op, Convert convert, vorn::http::Runtime& worker) {
    Ref future;
    auto task = start_async(std::move(op), std::move(convert), worker, future);
    return task ? pending_awaitable(task, std::move(future)) : nullptr;
}

// start_async for the module's own awaitables (receive.hpp): the bare
// future.
template <class T, class Convert>
PyObject* run_async_future(asio::awaitable<vorn::Result<T>> op, Convert convert, vorn::http::Runtime& worker) {
    Ref future;
    return start_async(std::move(op), std::move(convert), worker, future) ? future.release() : nullptr;
}

}  // namespace vorn_native
