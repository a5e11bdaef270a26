// The exit gate (see py.hpp).

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "lib/py.hpp"

namespace vorn_native::exit_gate {
namespace {

// Bit 0: closed. Above it, twice the number of threads between enter() and
// leave().
std::atomic<std::uint64_t> state{0};
std::atomic<pthread_t> closer{};

// Python's atexit stage, on the thread that goes on to finalise the
// interpreter, GIL held: closes the gate, then lets the threads already on
// their way to the lock take it and finish.
PyObject* close_gate(PyObject*, PyObject*) {
    closer.store(pthread_self(), std::memory_order_release);
    state.fetch_or(1, std::memory_order_acq_rel);
    if ((state.load(std::memory_order_acquire) >> 1) != 0) {
        Py_BEGIN_ALLOW_THREADS
        while ((state.load(std::memory_order_acquire) >> 1) != 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        Py_END_ALLOW_THREADS
    }
    Py_RETURN_NONE;
}

PyMethodDef close_gate_def = {"_vorn_exit_gate", &close_gate, METH_NOARGS, nullptr};

// The child of fork() runs only the thread that forked, which held the lock:
// no other thread is on its way to it.
void after_fork_in_child() noexcept { state.store(0, std::memory_order_release); }

}  // namespace

bool enter() noexcept {
    const std::uint64_t before = state.fetch_add(2, std::memory_order_acq_rel);
    if (!(before & 1) || pthread_equal(closer.load(std::memory_order_acquire), pthread_self())) return true;
    state.fetch_sub(2, std::memory_order_acq_rel);
    return false;
}

void leave() noexcept { state.fetch_sub(2, std::memory_order_acq_rel); }

void park() noexcept {
    for (;;) pause();
}

bool install() {
    static bool installed = false;
    if (installed) return true;
    Ref atexit = Ref::steal(PyImport_ImportModule("atexit"));
    if (!atexit) return false;
    Ref hook = Ref::steal(PyCFunction_New(&close_gate_def, nullptr));
    if (!hook) return false;
    Ref r = Ref::steal(PyObject_CallMethod(atexit.get(), "register", "O", hook.get()));
    if (!r) return false;
    pthread_atfork(nullptr, nullptr, &after_fork_in_child);
    installed = true;
    return true;
}

}  // namespace vorn_native::exit_gate
