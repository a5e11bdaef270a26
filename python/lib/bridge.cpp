#include "lib/bridge.hpp"

#include <boost/asio/post.hpp>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace vorn_native {

PyObject* raise_internal(const char* what) {
    PyErr_Format(PyExc_RuntimeError, "vorn internal failure: %s", what);
    return nullptr;
}

vorn::http::Runtime& bridge_runtime(const void* affinity) {
    static auto* workers = new vorn::http::LazyWorkerSet("vorn-bridge");  // lives for the process
    return workers->get().pick(affinity);
}

PyObject* running_loop() {
    static PyObject* get_running_loop = [] {
        Ref mod = Ref::steal(PyImport_ImportModule("asyncio"));
        return mod ? PyObject_GetAttrString(mod.get(), "get_running_loop") : nullptr;
    }();
    if (!get_running_loop) return nullptr;
    return PyObject_CallNoArgs(get_running_loop);
}

namespace {

PyObject* interned(const char* text) { return PyUnicode_InternFromString(text); }

// C++ values owned by Python objects: a capsule holds the value (and what
// to do with it when the capsule goes), a method bound to the capsule
// reaches it.
template <class T>
struct Held {
    T value;
    void (*on_free)(T&);
};

template <class T>
void free_held(PyObject* capsule) {
    auto* h = static_cast<Held<T>*>(PyCapsule_GetPointer(capsule, PyCapsule_GetName(capsule)));
    if (!h) {
        PyErr_Clear();
        return;
    }
    if (h->on_free) h->on_free(h->value);
    delete h;
}

// A capsule holding `value`; empty with a Python error set on failure.
template <class T>
Ref capsule_holding(const char* name, T value, void (*on_free)(T&) = nullptr) {
    auto* h = new Held<T>{std::move(value), on_free};
    Ref capsule = Ref::steal(PyCapsule_New(h, name, &free_held<T>));
    if (!capsule) delete h;
    return capsule;
}

// A function object for `def` bound to a capsule holding `value`.
template <class T>
Ref bound_to(PyMethodDef* def, const char* name, T value, void (*on_free)(T&) = nullptr) {
    Ref capsule = capsule_holding(name, std::move(value), on_free);
    return capsule ? Ref::steal(PyCFunction_New(def, capsule.get())) : Ref();
}

// The value in the capsule a bound method was called with, or nullptr.
template <class T>
T* held(PyObject* capsule, const char* name) {
    auto* h = static_cast<Held<T>*>(PyCapsule_GetPointer(capsule, name));
    if (!h) PyErr_Clear();
    return h ? &h->value : nullptr;
}

PyObject* create_future_of(PyObject* loop) {
    static PyObject* name = interned("create_future");
    if (!name) return nullptr;
    return PyObject_CallMethodNoArgs(loop, name);
}

// future.set_result(value) or future.set_exception(value); false with a
// Python error set when that fails.
bool set_outcome(PyObject* future, bool error, PyObject* value) {
    static PyObject* set_result = interned("set_result");
    static PyObject* set_exception = interned("set_exception");
    PyObject* name = error ? set_exception : set_result;
    if (!name) return false;
    return Ref::steal(PyObject_CallMethodOneArg(future, name, value)).get() != nullptr;
}

constexpr const char* kTaskCapsule = "vorn.bridge";
constexpr const char* kSettleCapsule = "vorn.settle";

// Done-callback of the future.
PyObject* future_done(PyObject* capsule, PyObject*) {
    if (auto* weak = held<std::weak_ptr<BridgeTask>>(capsule, kTaskCapsule)) {
        if (auto task = weak->lock()) task->on_future_done();
    }
    PyErr_Clear();
    Py_RETURN_NONE;
}

PyMethodDef future_done_def = {"_future_done", &future_done, METH_O, nullptr};

// A finished task on its way to a loop without an inbox
// (call_soon_threadsafe).
PyObject* settle_task(PyObject* capsule, PyObject*) {
    auto* task = held<std::shared_ptr<BridgeTask>>(capsule, kSettleCapsule);
    if (task && *task) std::exchange(*task, nullptr)->run_settle();
    PyErr_Clear();
    Py_RETURN_NONE;
}

PyMethodDef settle_task_def = {"_settle", &settle_task, METH_NOARGS, nullptr};

}  // namespace

// The tasks that finished for one event loop, and the eventfd the loop
// watches (loop.add_reader) to learn of them. Runtime threads add tasks and
// signal without the interpreter lock; the loop's thread settles them.
class LoopInbox {
public:
    explicit LoopInbox(int fd) : fd_(fd) {}
    ~LoopInbox() { ::close(fd_); }
    LoopInbox(const LoopInbox&) = delete;
    LoopInbox& operator=(const LoopInbox&) = delete;

    // GIL held. The inbox of `loop`, made and registered on first use; none
    // (and no Python error) when the loop cannot carry one, which then
    // takes call_soon_threadsafe.
    static std::shared_ptr<LoopInbox> of(PyObject* loop);

    // Any thread. False once the loop no longer watches the inbox.
    bool post(std::shared_ptr<BridgeTask> task) {
        bool wake;
        {
            std::lock_guard g(mu_);
            if (closed_) return false;
            queue_.push_back(std::move(task));
            wake = !signalled_;
            signalled_ = true;
        }
        if (wake) {
            const std::uint64_t one = 1;
            [[maybe_unused]] auto n = ::write(fd_, &one, sizeof one);
        }
        return true;
    }

    bool closed() {
        std::lock_guard g(mu_);
        return closed_;
    }

    // GIL held. The loop stopped watching (it was closed): the tasks that
    // wait in the inbox are given up, and later ones are refused, so that
    // no future, and with it the loop, is kept alive by the inbox.
    void detach() {
        std::vector<std::shared_ptr<BridgeTask>> batch;
        {
            std::lock_guard g(mu_);
            closed_ = true;
            batch.swap(queue_);
        }
        for (auto& task : batch) task->give_up();
    }

    // Loop thread, GIL held. The descriptor is read before the queue is
    // taken, so that a task posted meanwhile is either taken now or signals
    // again.
    void drain() {
        std::uint64_t count;
        [[maybe_unused]] auto n = ::read(fd_, &count, sizeof count);
        std::vector<std::shared_ptr<BridgeTask>> batch;
        {
            std::lock_guard g(mu_);
            batch.swap(queue_);
            signalled_ = false;
        }
        for (auto& task : batch) task->run_settle();
    }

private:
    int fd_;
    std::mutex mu_;
    std::vector<std::shared_ptr<BridgeTask>> queue_;
    bool signalled_ = false;
    bool closed_ = false;
};

namespace {

constexpr const char* kInboxCapsule = "vorn.inbox";

// The loop's reader callback, which holds the inbox: the loop drops it when
// it closes (or stops watching the descriptor), which detaches the inbox.
PyObject* drain_inbox(PyObject* capsule, PyObject*) {
    if (auto* inbox = held<std::shared_ptr<LoopInbox>>(capsule, kInboxCapsule)) std::shared_ptr(*inbox)->drain();
    PyErr_Clear();
    Py_RETURN_NONE;
}

PyMethodDef drain_inbox_def = {"_drain", &drain_inbox, METH_NOARGS, nullptr};

void detach_inbox(std::shared_ptr<LoopInbox>& inbox) { std::exchange(inbox, nullptr)->detach(); }

// A loop that refused the inbox attribute last; compared by address only.
thread_local const PyObject* loop_without_inbox = nullptr;

}  // namespace

std::shared_ptr<LoopInbox> LoopInbox::of(PyObject* loop) {
    static PyObject* attr = interned("_vorn_bridge_inbox");
    static PyObject* add_reader = interned("add_reader");
    if (!attr || !add_reader || loop == loop_without_inbox) {
        PyErr_Clear();
        return nullptr;
    }
    Ref existing = Ref::steal(PyObject_GetAttr(loop, attr));
    if (existing) {
        // None: this loop cannot watch a descriptor.
        auto* inbox = held<std::shared_ptr<LoopInbox>>(existing.get(), kInboxCapsule);
        if (!inbox || (*inbox)->closed()) return nullptr;
        return *inbox;
    }
    PyErr_Clear();

    // From here on the loop is marked, so that a failure is not retried on
    // every call.
    if (PyObject_SetAttr(loop, attr, Py_None) < 0) {
        PyErr_Clear();
        loop_without_inbox = loop;
        return nullptr;
    }
    const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) return nullptr;
    auto inbox = std::make_shared<LoopInbox>(fd);
    Ref carried = capsule_holding(kInboxCapsule, inbox);
    Ref callback = bound_to(&drain_inbox_def, kInboxCapsule, inbox, &detach_inbox);
    Ref fd_obj = Ref::steal(PyLong_FromLong(fd));
    if (!carried || !callback || !fd_obj) {
        PyErr_Clear();
        return nullptr;
    }
    Ref added = Ref::steal(PyObject_CallMethodObjArgs(loop, add_reader, fd_obj.get(), callback.get(), nullptr));
    if (!added) {  // NotImplementedError, say: this loop settles through call_soon_threadsafe
        PyErr_Clear();
        return nullptr;
    }
    if (PyObject_SetAttr(loop, attr, carried.get()) < 0) PyErr_Clear();
    return inbox;
}

BridgeTask::BridgeTask(vorn::http::Runtime& worker) : strand_(worker.make_strand()) {}

BridgeTask::~BridgeTask() {
    // References are normally dropped in run_settle(); a task torn down
    // without an outcome (process exit) leaks them rather than touch Python
    // unlocked.
}

std::shared_ptr<BridgeTask> BridgeTask::create(vorn::http::Runtime& worker) {
    static PyObject* add_done_callback = interned("add_done_callback");
    if (!add_done_callback) return nullptr;
    Ref loop = Ref::steal(running_loop());
    if (!loop) return nullptr;
    Ref fut = Ref::steal(create_future_of(loop.get()));
    if (!fut) return nullptr;
    std::shared_ptr<BridgeTask> task(new BridgeTask(worker));
    Ref callback = bound_to(&future_done_def, kTaskCapsule, std::weak_ptr<BridgeTask>(task));
    if (!callback) return nullptr;
    Ref added = Ref::steal(PyObject_CallMethodOneArg(fut.get(), add_done_callback, callback.get()));
    if (!added) return nullptr;
    task->inbox_ = LoopInbox::of(loop.get());
    if (!task->inbox_) task->loop_ = loop.release();
    task->future_ = fut.release();
    return task;
}

void BridgeTask::complete_with(std::unique_ptr<Settle> settle) {
    settle_ = std::move(settle);
    if (inbox_) {
        if (inbox_->post(shared_from_this())) return;
        GilAcquire gil;  // the loop is closed: nobody waits any more
        if (!gil) return abandon();
        give_up();
        return;
    }
    GilAcquire gil;
    if (!gil) return abandon();
    static PyObject* call_soon_threadsafe = interned("call_soon_threadsafe");
    Ref callback = bound_to(&settle_task_def, kSettleCapsule, shared_from_this());
    if (loop_ && call_soon_threadsafe && callback) {
        Ref r = Ref::steal(PyObject_CallMethodOneArg(loop_, call_soon_threadsafe, callback.get()));
        if (r) return;
    }
    // The loop is closed: nobody waits any more.
    PyErr_Clear();
    give_up();
}

void BridgeTask::abandon() noexcept {
    (void)settle_.release();
    future_ = nullptr;
    loop_ = nullptr;
}

void BridgeTask::give_up() {
    Py_CLEAR(future_);
    run_settle();
}

bool BridgeTask::wanted() const {
    if (!future_) return false;
    static PyObject* done = interned("done");
    Ref r = Ref::steal(PyObject_CallMethodNoArgs(future_, done));
    if (!r) {
        PyErr_Clear();
        return false;
    }
    return r.get() == Py_False;
}

void BridgeTask::set_result(PyObject* value) {
    Ref v = Ref::steal(value);
    if (future_ && !set_outcome(future_, false, v.get())) PyErr_Clear();
}

void BridgeTask::set_exception(PyObject* exc) {
    Ref e = Ref::steal(exc);
    if (future_ && !set_outcome(future_, true, e.get())) PyErr_Clear();
}

void BridgeTask::set_current_error() {
    PyObject* exc = PyErr_GetRaisedException();
    if (!exc) exc = PyObject_CallOneArg(PyExc_RuntimeError, Ref::steal(py_str("conversion failed")).get());
    set_exception(exc);
}

void BridgeTask::on_future_done() {
    if (!future_) return;
    static PyObject* cancelled_name = interned("cancelled");
    Ref cancelled = Ref::steal(PyObject_CallMethodNoArgs(future_, cancelled_name));
    if (!cancelled || !PyObject_IsTrue(cancelled.get())) {
        PyErr_Clear();
        return;
    }
    cancel_operation();
}

void BridgeTask::drop_unawaited() {
    if (future_) cancel_operation();
}

void BridgeTask::cancel_operation() {
    // Nobody waits for an outcome any more: the task holds no Python object
    // while the operation winds down, so a loop closed before it finishes
    // is not kept alive.
    Py_CLEAR(future_);
    Py_CLEAR(loop_);
    auto self = shared_from_this();
    asio::post(strand_, [self] { self->signal_.emit(asio::cancellation_type::terminal); });
}

namespace {

// The awaitable of pending_awaitable.
struct PendingObject {
    PyObject_HEAD
    PyObject* future;
    bool claimed;  // awaited or otherwise used: the future is the user's
    alignas(std::weak_ptr<BridgeTask>) unsigned char task[sizeof(std::weak_ptr<BridgeTask>)];
};

PendingObject* as_pending(PyObject* self) { return reinterpret_cast<PendingObject*>(self); }

std::weak_ptr<BridgeTask>& task_of(PendingObject* p) {
    return *std::launder(reinterpret_cast<std::weak_ptr<BridgeTask>*>(p->task));
}

PyObject* pending_await(PyObject* self) {
    auto* p = as_pending(self);
    p->claimed = true;
    PyAsyncMethods* am = Py_TYPE(p->future)->tp_as_async;
    if (am && am->am_await) return am->am_await(p->future);
    return PyObject_CallMethod(p->future, "__await__", nullptr);
}

// What the awaitable does not have itself (cancel, done, add_done_callback,
// ...) is the future's.
PyObject* pending_getattro(PyObject* self, PyObject* name) {
    PyObject* own = PyObject_GenericGetAttr(self, name);
    if (own || !PyErr_ExceptionMatches(PyExc_AttributeError)) return own;
    PyErr_Clear();
    auto* p = as_pending(self);
    p->claimed = true;
    return PyObject_GetAttr(p->future, name);
}

void pending_dealloc(PyObject* self) {
    auto* p = as_pending(self);
    PyTypeObject* type = Py_TYPE(self);
    if (!p->claimed) {
        if (auto task = task_of(p).lock()) {
            PyObject* raised = PyErr_GetRaisedException();
            task->drop_unawaited();
            PyErr_SetRaisedException(raised);
        }
    }
    task_of(p).~weak_ptr();
    Py_XDECREF(p->future);
    type->tp_free(self);
    Py_DECREF(type);
}

PyTypeObject* pending_type() {
    static PyTypeObject* type = [] {
        PyType_Slot slots[] = {
            {Py_tp_dealloc, reinterpret_cast<void*>(&pending_dealloc)},
            {Py_tp_getattro, reinterpret_cast<void*>(&pending_getattro)},
            {Py_am_await, reinterpret_cast<void*>(&pending_await)},
            {0, nullptr},
        };
        PyType_Spec spec = {"vorn._native.Pending", static_cast<int>(sizeof(PendingObject)), 0,
                            Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION,
                            slots};
        return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
    }();
    return type;
}

}  // namespace

PyObject* pending_awaitable(const std::shared_ptr<BridgeTask>& task, Ref future) {
    PyTypeObject* type = pending_type();
    PyObject* self = type ? type->tp_alloc(type, 0) : nullptr;
    if (!self) {
        task->drop_unawaited();
        return nullptr;
    }
    auto* p = as_pending(self);
    p->future = future.release();
    p->claimed = false;
    new (p->task) std::weak_ptr<BridgeTask>(task);
    return self;
}

void BridgeTask::run_settle() {
    if (auto settle = std::move(settle_)) settle->run(*this);
    Py_CLEAR(future_);
    Py_CLEAR(loop_);
}

}  // namespace vorn_native
