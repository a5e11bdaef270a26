#include "lib/bridge.hpp"

#include <boost/asio/post.hpp>

#include <mutex>

namespace vorn_native {

PyObject* raise_internal(const char* what) {
    PyErr_Format(PyExc_RuntimeError, "vorn internal failure: %s", what);
    return nullptr;
}

vorn::http::Runtime& bridge_runtime() {
    static std::atomic<vorn::http::Runtime*> cell{nullptr};
    static std::mutex mu;
    if (auto* rt = cell.load(std::memory_order_acquire)) return *rt;
    std::lock_guard lk(mu);
    if (auto* rt = cell.load(std::memory_order_relaxed)) return *rt;
    auto* rt = new vorn::http::Runtime("vorn-bridge", 0);  // lives for the process
    cell.store(rt, std::memory_order_release);
    return *rt;
}

namespace {

PyObject* cached_attr(const char* module, const char* name) {
    Ref mod = Ref::steal(PyImport_ImportModule(module));
    if (!mod) return nullptr;
    return PyObject_GetAttrString(mod.get(), name);
}

// _set_outcome(future, is_error, value): runs on the loop's thread.
PyObject* set_outcome(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs != 3) Py_RETURN_NONE;
    PyObject* fut = args[0];
    Ref done = Ref::steal(PyObject_CallMethod(fut, "done", nullptr));
    if (!done) return nullptr;
    if (PyObject_IsTrue(done.get())) Py_RETURN_NONE;  // cancelled meanwhile
    const char* method = PyObject_IsTrue(args[1]) ? "set_exception" : "set_result";
    Ref name = Ref::steal(PyUnicode_FromString(method));
    if (!name) return nullptr;
    Ref r = Ref::steal(PyObject_CallMethodOneArg(fut, name.get(), args[2]));
    if (!r) return nullptr;
    Py_RETURN_NONE;
}

PyMethodDef set_outcome_def = {"_set_outcome", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&set_outcome)),
                               METH_FASTCALL, nullptr};

// Done-callback of the future; holds the task through a capsule.
PyObject* future_done(PyObject* capsule, PyObject*) {
    auto* holder = static_cast<std::weak_ptr<BridgeTask>*>(PyCapsule_GetPointer(capsule, "vorn.bridge"));
    if (holder) {
        if (auto task = holder->lock()) task->on_future_done();
    }
    PyErr_Clear();
    Py_RETURN_NONE;
}

PyMethodDef future_done_def = {"_future_done", &future_done, METH_O, nullptr};

void capsule_free(PyObject* capsule) {
    delete static_cast<std::weak_ptr<BridgeTask>*>(PyCapsule_GetPointer(capsule, "vorn.bridge"));
}

}  // namespace

PyObject* new_future() {
    static PyObject* get_running_loop = cached_attr("asyncio", "get_running_loop");
    static PyObject* create_future = PyUnicode_InternFromString("create_future");
    if (!get_running_loop || !create_future) return nullptr;
    Ref loop = Ref::steal(PyObject_CallNoArgs(get_running_loop));
    if (!loop) return nullptr;
    return PyObject_CallMethodNoArgs(loop.get(), create_future);
}

PyObject* resolved_future(Ref future, PyObject* value) {
    static PyObject* set_result = PyUnicode_InternFromString("set_result");
    static PyObject* set_exception = PyUnicode_InternFromString("set_exception");
    if (!set_result || !set_exception) {
        Py_XDECREF(value);
        return nullptr;
    }
    Ref outcome = Ref::steal(value);
    PyObject* setter = set_result;
    if (!outcome) {
        outcome = Ref::steal(PyErr_GetRaisedException());
        setter = set_exception;
    }
    Ref done = Ref::steal(PyObject_CallMethodOneArg(future.get(), setter, outcome.get()));
    if (!done) return nullptr;
    return future.release();
}

BridgeTask::BridgeTask() : strand_(bridge_runtime().make_strand()) {}

BridgeTask::~BridgeTask() {
    // References are normally dropped in deliver(); a task torn down without
    // an outcome (process exit) leaks them rather than touch Python unlocked.
}

std::shared_ptr<BridgeTask> BridgeTask::create() {
    static PyObject* get_running_loop = cached_attr("asyncio", "get_running_loop");
    if (!get_running_loop) return nullptr;
    Ref loop = Ref::steal(PyObject_CallNoArgs(get_running_loop));
    if (!loop) return nullptr;
    Ref fut = Ref::steal(PyObject_CallMethod(loop.get(), "create_future", nullptr));
    if (!fut) return nullptr;
    std::shared_ptr<BridgeTask> task(new BridgeTask());
    Ref capsule = Ref::steal(PyCapsule_New(new std::weak_ptr<BridgeTask>(task), "vorn.bridge", &capsule_free));
    if (!capsule) return nullptr;
    Ref callback = Ref::steal(PyCFunction_New(&future_done_def, capsule.get()));
    if (!callback) return nullptr;
    Ref method = Ref::steal(PyUnicode_FromString("add_done_callback"));
    if (!method) return nullptr;
    Ref added = Ref::steal(PyObject_CallMethodOneArg(fut.get(), method.get(), callback.get()));
    if (!added) return nullptr;
    task->loop_ = loop.release();
    task->future_ = fut.release();
    return task;
}

void BridgeTask::on_future_done() {
    if (!future_) return;
    Ref cancelled = Ref::steal(PyObject_CallMethod(future_, "cancelled", nullptr));
    if (!cancelled || !PyObject_IsTrue(cancelled.get())) {
        PyErr_Clear();
        return;
    }
    std::uint8_t expected = kPending;
    phase_.compare_exchange_strong(expected, kCancelled, std::memory_order_acq_rel);
    auto self = shared_from_this();
    asio::post(strand_, [self] { self->signal_.emit(asio::cancellation_type::terminal); });
}

void BridgeTask::deliver(PyObject* outcome, bool is_error) {
    static PyObject* setter = PyCFunction_New(&set_outcome_def, nullptr);
    if (loop_ && future_ && outcome && setter) {
        Ref r = Ref::steal(PyObject_CallMethod(loop_, "call_soon_threadsafe", "OOOO", setter, future_,
                                               is_error ? Py_True : Py_False, outcome));
        if (!r) PyErr_Clear();  // the loop was closed: nobody is waiting any more
    }
    Py_XDECREF(outcome);
    Py_CLEAR(future_);
    Py_CLEAR(loop_);
}

void BridgeTask::abandon() {
    Py_CLEAR(future_);
    Py_CLEAR(loop_);
}

void BridgeTask::finish_value(PyObject* value) { deliver(value, false); }
void BridgeTask::finish_exception(PyObject* exc) { deliver(exc, true); }

void BridgeTask::finish_current_error() {
    PyObject* exc = PyErr_GetRaisedException();
    if (!exc) exc = PyObject_CallOneArg(PyExc_RuntimeError, Ref::steal(py_str("conversion failed")).get());
    deliver(exc, true);
}

}  // namespace vorn_native
