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

// The bridge's runtime ("vorn-bridge" threads), built on first use.
vorn::http::Runtime& bridge_runtime();

// One awaitable handed to asyncio: the future, its loop, and the signal that
// cancels the C++ side.
class BridgeTask : public std::enable_shared_from_this<BridgeTask> {
public:
    // Needs a running event loop (else RuntimeError from asyncio). Returns
    // nullptr with a Python error set on failure. GIL held.
    static std::shared_ptr<BridgeTask> create();

    asio::strand<asio::io_context::executor_type>& strand() noexcept { return strand_; }
    asio::cancellation_slot slot() noexcept { return signal_.slot(); }
    PyObject* future() const noexcept { return future_; }

    // GIL held. Sets the outcome through loop.call_soon_threadsafe unless the
    // future is already done; drops the task's Python references.
    void finish_value(PyObject* value_stolen);
    void finish_exception(PyObject* exc_stolen);
    // Takes the current Python error as the outcome.
    void finish_current_error();

    // Called (GIL held) when the future completes; cancels the C++ side when
    // the future was cancelled.
    void on_future_done();

    // Claims the right to deliver a value. False when the awaitable was
    // cancelled first: the value then goes back to its source (see run_async).
    bool begin_delivery() noexcept {
        std::uint8_t expected = kPending;
        return phase_.compare_exchange_strong(expected, kDelivering, std::memory_order_acq_rel);
    }
    // GIL held: drops the task's Python references without an outcome.
    void abandon();

    ~BridgeTask();

private:
    BridgeTask();
    void deliver(PyObject* outcome, bool is_error);

    static constexpr std::uint8_t kPending = 0, kCancelled = 1, kDelivering = 2;
    std::atomic<std::uint8_t> phase_{kPending};
    asio::strand<asio::io_context::executor_type> strand_;
    asio::cancellation_signal signal_;
    PyObject* loop_ = nullptr;
    PyObject* future_ = nullptr;
};

// A new future of the running event loop (loop.create_future()); nullptr
// with asyncio's RuntimeError set when no loop runs. GIL held.
PyObject* new_future();

// Makes `future` (a new, pending future) hold `value_stolen` as its result
// and returns the future; when `value_stolen` is nullptr (a failed
// conversion) the current Python error is returned as the future's
// exception. GIL held.
PyObject* resolved_future(Ref future, PyObject* value_stolen);

template <class T, class Convert>
PyObject* run_sync(asio::awaitable<vorn::Result<T>> op, Convert convert) {
    std::optional<vorn::Result<T>> result;
    try {
        GilRelease released;
        result.emplace(vorn::http::block_on(std::move(op)));
    } catch (const std::exception& e) {
        return raise_internal(e.what());
    }
    if (!*result) return to_py_runtime_error(result->error());
    return convert(std::move(**result));
}

// Keeps nothing: the default for values that cannot be handed back.
struct NoReturn {
    template <class T>
    void operator()(T&&) const noexcept {}
};

// `give_back` receives a value whose awaitable was cancelled before the value
// could be delivered (a received frame, say), so that it is not lost.
template <class T, class Convert, class GiveBack = NoReturn>
PyObject* run_async(asio::awaitable<vorn::Result<T>> op, Convert convert, GiveBack give_back = {}) {
    std::shared_ptr<BridgeTask> task;
    try {
        task = BridgeTask::create();
    } catch (const std::exception& e) {
        return raise_internal(e.what());
    }
    if (!task) return nullptr;
    PyObject* fut = Py_NewRef(task->future());
    asio::co_spawn(task->strand(), std::move(op),
                   asio::bind_cancellation_slot(task->slot(), [task, convert, give_back](std::exception_ptr e, vorn::Result<T> r) mutable {
                       if (!e && r && !task->begin_delivery()) {
                           give_back(std::move(*r));
                           GilAcquire gil;
                           task->abandon();
                           return;
                       }
                       GilAcquire gil;
                       if (e) {
                           Ref exc = exception_for(vorn::VornError::runtime(vorn::http::kClosedChannel));
                           task->finish_exception(exc.release());
                       } else if (!r) {
                           Ref exc = exception_for(r.error());
                           if (exc) task->finish_exception(exc.release());
                           else task->finish_current_error();
                       } else {
                           PyObject* value = convert(std::move(*r));
                           if (value) task->finish_value(value);
                           else task->finish_current_error();
                       }
                   }));
    return fut;
}

}  // namespace vorn_native
