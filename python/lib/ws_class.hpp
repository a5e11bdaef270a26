#pragma once
// The plumbing every Python socket class shares: the socket held behind one
// async lock (shared by the Python object and each awaitable it hands out),
// the awaitable operation run while holding that lock, the synchronous
// accessors that refuse to wait for it, and the look-up of the boxed socket.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "async/async_mutex.hpp"
#include "error/error.hpp"
#include "lib/binding.hpp"
#include "lib/bridge.hpp"
#include "lib/py.hpp"

namespace vorn_native::ws_class {

// The value of an operation that returns nothing to Python.
using Done = std::monostate;

inline PyObject* none_result(Done) { Py_RETURN_NONE; }
inline PyObject* bytes_result(std::string&& payload) { return py_bytes(payload); }

inline boost::asio::awaitable<vorn::Result<Done>> as_done(boost::asio::awaitable<vorn::Status> op) {
    auto st = co_await std::move(op);
    if (!st) co_return vorn::fail(std::move(st.error()));
    co_return Done{};
}

// One socket behind its async lock.
template <class Socket>
struct Guarded {
    explicit Guarded(Socket s) : socket(std::move(s)) {}
    vorn::async::AsyncMutex lock;
    Socket socket;
};

template <class Socket>
using Shared = std::shared_ptr<Guarded<Socket>>;

template <class Socket>
using Box = Boxed<Shared<Socket>>;

// The object's socket, or RuntimeError "{cls} is not initialised".
template <class Socket>
Shared<Socket>* shared_of(PyObject* self, const char* cls) {
    auto* p = Box<Socket>::get(self);
    if (!p) PyErr_Format(PyExc_RuntimeError, "%s is not initialised", cls);
    return p;
}

// Waits for the object's lock, then runs `start(socket)` while holding it.
// A wait cancelled before the lock was taken fails with `cancelled`.
template <class T, class Socket, class Start>
boost::asio::awaitable<vorn::Result<T>> locked(Shared<Socket> guarded, vorn::VornError cancelled, Start start) {
    if (!co_await guarded->lock.lock()) co_return vorn::fail(std::move(cancelled));
    vorn::async::AsyncLockGuard hold(guarded->lock);
    co_return co_await start(guarded->socket);
}

// Runs `use(socket)` at once if the lock is free; RuntimeError `busy` when an
// operation holds it. For the synchronous accessors, which must not wait.
template <class Socket, class Use>
PyObject* if_idle(const Shared<Socket>& guarded, const char* busy, Use use) {
    if (!guarded->lock.try_lock()) return raise(PyExc_RuntimeError, busy);
    vorn::async::AsyncLockGuard hold(guarded->lock);
    return use(guarded->socket);
}

// Hands an operation of one socket object to the bridge, on the worker that
// all of that object's operations share (its session lives there too).
template <class Owner, class Op, class Convert, class GiveBack = NoReturn>
PyObject* spawn(const std::shared_ptr<Owner>& owner, Op op, Convert convert, GiveBack give_back = {}) {
    return run_async(std::move(op), convert, std::move(give_back), owner.get());
}

// The awaitable of a `recv`: the payload of the next message as bytes. When
// a message has already arrived (`try_take()` hands it over without
// waiting), the future returned is already finished, so a reader keeping up
// with a busy stream pays no hand-over to another thread. Otherwise `wait()`
// makes the awaitable that waits for it.
template <class TryTake, class Wait>
PyObject* recv_with(TryTake try_take, Wait wait) {
    // The future first: without a running loop nothing may be taken.
    Ref future = Ref::steal(new_future());
    if (!future) return nullptr;
    std::optional<std::string> message = try_take();
    if (message) return resolved_future(std::move(future), py_bytes(*message));
    return wait();
}

// `recv` of a socket class: taken at once only while no operation holds the
// lock; else `socket.recv()` runs under the lock on the bridge as usual.
template <class Socket>
PyObject* recv(const Shared<Socket>& guarded, vorn::VornError cancelled) {
    return recv_with(
        [&]() -> std::optional<std::string> {
            if (!guarded->lock.try_lock()) return std::nullopt;
            vorn::async::AsyncLockGuard hold(guarded->lock);
            return guarded->socket.try_recv();
        },
        [&] {
            return spawn(guarded,
                         locked<std::string>(guarded, std::move(cancelled), [](Socket& s) { return s.recv(); }),
                         bytes_result);
        });
}

}  // namespace vorn_native::ws_class
