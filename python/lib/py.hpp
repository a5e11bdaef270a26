#pragma once
// Small helpers over the CPython API shared by every binding file.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>
#include <string_view>
#include <utility>

namespace vorn_native {

// An owned reference.
class Ref {
public:
    Ref() noexcept = default;
    static Ref steal(PyObject* o) noexcept { return Ref(o); }
    static Ref borrow(PyObject* o) noexcept {
        Py_XINCREF(o);
        return Ref(o);
    }
    Ref(const Ref& o) noexcept : p_(o.p_) { Py_XINCREF(p_); }
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Ref& operator=(Ref o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~Ref() { Py_XDECREF(p_); }

    PyObject* get() const noexcept { return p_; }
    PyObject* release() noexcept { return std::exchange(p_, nullptr); }
    explicit operator bool() const noexcept { return p_ != nullptr; }

private:
    explicit Ref(PyObject* o) noexcept : p_(o) {}
    PyObject* p_ = nullptr;
};

// Taking the interpreter lock while the interpreter shuts down is fatal to a
// thread: CPython ends it with a forced unwind, which std::terminate()s the
// process as soon as it meets a C++ frame that may not throw. The exit gate
// keeps the module's threads away from the lock from the moment the exit
// begins (Python's atexit stage, after the program's own threads have been
// joined): runtime threads then leave Python alone, and a Python thread
// coming back from a blocking call waits for the process to end.
namespace exit_gate {

// Before taking the lock on a thread that does not hold it: false once the
// exit has begun (except on the thread that runs it), and Python must then
// not be touched. A true return is followed by leave() once the lock is held
// again, or released, as the caller's use requires.
bool enter() noexcept;
void leave() noexcept;
// For a Python thread the gate refused: never returns.
[[noreturn]] void park() noexcept;
// Registers the exit hook. Module start-up, GIL held.
bool install();

}  // namespace exit_gate

// RAII release of the interpreter lock. Taking it back during the exit
// parks the thread (see exit_gate).
class GilRelease {
public:
    GilRelease() noexcept : state_(PyEval_SaveThread()) {}
    ~GilRelease() { retake(); }
    GilRelease(const GilRelease&) = delete;
    GilRelease& operator=(const GilRelease&) = delete;

    // With the lock held for the while: runs the Python handlers of signals
    // that came in. True when one raised (its exception is then set).
    bool signal_handler_raised() {
        retake();
        const bool raised = PyErr_CheckSignals() < 0;
        state_ = PyEval_SaveThread();
        return raised;
    }

private:
    void retake() noexcept {
        if (!exit_gate::enter()) exit_gate::park();
        PyEval_RestoreThread(state_);
        exit_gate::leave();
    }

    PyThreadState* state_;
};

// RAII acquisition of the interpreter lock from any thread, refused once the
// exit has begun: test it, and touch nothing of Python when it is false. The
// first use on a thread takes one extra, never released hold on the
// thread's state, so the state is created once per thread instead of on
// every acquisition.
class GilAcquire {
public:
    GilAcquire() noexcept : held_(exit_gate::enter()) {
        if (held_) state_ = ensure();
    }
    ~GilAcquire() {
        if (!held_) return;
        PyGILState_Release(state_);
        exit_gate::leave();
    }
    GilAcquire(const GilAcquire&) = delete;
    GilAcquire& operator=(const GilAcquire&) = delete;

    explicit operator bool() const noexcept { return held_; }

private:
    static PyGILState_STATE ensure() noexcept {
        thread_local bool primed = false;
        if (!primed) {
            primed = true;
            (void)PyGILState_Ensure();  // kept for the life of the thread
            (void)PyEval_SaveThread();  // ... but without the lock itself
        }
        return PyGILState_Ensure();
    }

    bool held_;
    PyGILState_STATE state_{};
};

inline PyObject* py_str(std::string_view s) { return PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())); }
inline PyObject* py_bytes(std::string_view s) { return PyBytes_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())); }

// Sets a Python exception and returns nullptr.
inline PyObject* raise(PyObject* type, const std::string& message) {
    PyErr_SetString(type, message.c_str());
    return nullptr;
}

}  // namespace vorn_native
