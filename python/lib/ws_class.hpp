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
#include "lib/receive.hpp"

namespace vorn_native::ws_class {

// The value of an operation that returns nothing to Python.
using Done = std::monostate;

inline PyObject* none_result(Done) { Py_RETURN_NONE; }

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
template <class Owner, class Op, class Convert>
PyObject* spawn(const std::shared_ptr<Owner>& owner, Op op, Convert convert) {
    return run_async(std::move(op), convert, bridge_runtime(owner.get()));
}

// spawn for a receive's wait (receive::Source::wait): the bare future.
template <class Owner, class Op, class Convert>
PyObject* spawn_wait(const std::shared_ptr<Owner>& owner, Op op, Convert convert) {
    return run_async_future(std::move(op), convert, bridge_runtime(owner.get()));
}

// `recv` of a socket class (see receive.hpp): a message is taken at once
// while no operation holds the lock; else a wait for the next message runs
// under the lock on the bridge, and the message is taken when the awaiting
// coroutine resumes.
template <class Socket>
PyObject* recv(const Shared<Socket>& guarded, vorn::VornError cancelled) {
    class FromSocket final : public receive::Source {
    public:
        FromSocket(Shared<Socket> g, vorn::VornError c) : guarded_(std::move(g)), cancelled_(std::move(c)) {}
        std::optional<std::string> try_take() override {
            if (!guarded_->lock.try_lock()) return std::nullopt;
            vorn::async::AsyncLockGuard hold(guarded_->lock);
            return guarded_->socket.try_recv();
        }
        PyObject* wait() override {
            return spawn_wait(guarded_, locked<Done>(guarded_, cancelled_, [](Socket& s) { return as_done(s.wait_message()); }),
                         none_result);
        }

    private:
        Shared<Socket> guarded_;
        vorn::VornError cancelled_;
    };
    return receive::awaitable(std::make_unique<FromSocket>(guarded, std::move(cancelled)));
}

}  // namespace vorn_native::ws_class
