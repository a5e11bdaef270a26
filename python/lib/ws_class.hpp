#pragma once
// The Python socket classes. A socket class is its constructor and a table of
// rows over any socket type that offers connect(), close(), try_recv() and
// wait_message() (ws::stream::Stream gives them to the exchange streams):
//
//   using Public = ws_class::Class<OkxPublicWebSocket, "OkxPublicWebSocketClient", cancelled>;
//
//   PyMethodDef methods[] = {
//       VORN_WS_CONNECT(Public),
//       VORN_WS_CLOSE(Public),
//       VORN_WS_RECV(Public),
//       VORN_WS_CALL(Public, "subscribe_klines", ", product_symbol, interval",
//                    &OkxPublicWebSocket::subscribe_klines),
//       VORN_WS_SET_PRODUCT_TABLE(Public, "OKX WebSocket client is busy; try again later."),
//       VORN_END_METHODS,
//   };
//
// Every row names its text signature and the C++ call; the call's parameters
// after the socket say how each argument is read (Param<T>), and what it
// returns makes the Python value (Status: None; a number: int; a text: str).
//
// Each object holds its socket behind one async lock, shared by the object
// and every awaitable it hands out (Locked): an operation waits for the lock,
// so the operations of one object run one at a time in the order they asked
// for it; the synchronous accessors (VORN_WS_IDLE) refuse to wait and raise
// the class's busy text instead. A socket that orders its own operations
// (the Binance WebSocket API) is held without a lock (Unlocked). Every
// operation of an object runs on the bridge worker of that object, where its
// session lives.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "async/async_mutex.hpp"
#include "error/error.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/bridge.hpp"
#include "lib/constructor.hpp"
#include "lib/py.hpp"
#include "lib/receive.hpp"

namespace vorn_native::ws_class {

namespace asio = boost::asio;

// The value of an operation that returns nothing to Python.
using Done = std::monostate;

// A socket operation's value as a Python object.
struct ToPython {
    PyObject* operator()(Done) const { Py_RETURN_NONE; }
    PyObject* operator()(std::uint64_t v) const { return PyLong_FromUnsignedLongLong(v); }
    PyObject* operator()(bool v) const { return PyBool_FromLong(v ? 1 : 0); }
    PyObject* operator()(const std::string& s) const { return py_str(s); }
    PyObject* operator()(const std::optional<std::string>& s) const {
        if (!s) Py_RETURN_NONE;
        return py_str(*s);
    }
};

inline asio::awaitable<vorn::Result<Done>> as_done(asio::awaitable<vorn::Status> op) {
    auto st = co_await std::move(op);
    if (!st) co_return vorn::fail(std::move(st.error()));
    co_return Done{};
}

// An operation as awaitable<Result<T>>: a Status one yields Done.
template <class T>
asio::awaitable<vorn::Result<T>> as_result(asio::awaitable<vorn::Result<T>> op) {
    return op;
}
inline asio::awaitable<vorn::Result<Done>> as_result(asio::awaitable<vorn::Status> op) {
    return as_done(std::move(op));
}

template <class Awaitable>
struct ValueOf;
template <class T>
struct ValueOf<asio::awaitable<vorn::Result<T>>> {
    using type = T;
};
template <>
struct ValueOf<asio::awaitable<vorn::Status>> {
    using type = Done;
};

// ---- how an object holds its socket ----

// An operation on a socket, made once the socket may be touched (under its
// hold): made earlier, it could refer to a connection that an operation
// ahead of it replaces. One type per value, so that the holds below are
// compiled once per value type rather than once per method.
template <class Socket, class T>
using Start = std::move_only_function<asio::awaitable<vorn::Result<T>>(Socket&)>;

// One socket behind its async lock.
template <class Socket>
struct Guarded {
    explicit Guarded(Socket s) : socket(std::move(s)) {}
    vorn::async::AsyncMutex lock;
    Socket socket;
};

// The socket behind one async lock. A wait for the lock cancelled before it
// was taken fails with the class's `cancelled` error.
template <class Socket>
struct Locked {
    using Held = std::shared_ptr<Guarded<Socket>>;

    static Held hold(Socket s) { return std::make_shared<Guarded<Socket>>(std::move(s)); }

    // Waits for the lock, then runs `start(socket)` while holding it.
    template <class T>
    static asio::awaitable<vorn::Result<T>> run(Held held, vorn::VornError cancelled, Start<Socket, T> start) {
        if (!co_await held->lock.lock()) co_return vorn::fail(std::move(cancelled));
        vorn::async::AsyncLockGuard guard(held->lock);
        co_return co_await start(held->socket);
    }

    // Runs `use(socket)` at once if the lock is free; RuntimeError `busy`
    // while an operation holds it.
    template <class Use>
    static PyObject* idle(const Held& held, const char* busy, Use use) {
        if (!held->lock.try_lock()) return raise(PyExc_RuntimeError, busy);
        vorn::async::AsyncLockGuard guard(held->lock);
        return use(held->socket);
    }

    // A message taken at once, if no operation holds the lock.
    static std::optional<std::string> try_take(const Held& held) {
        if (!held->lock.try_lock()) return std::nullopt;
        vorn::async::AsyncLockGuard guard(held->lock);
        return held->socket.try_recv();
    }
};

// A socket that orders its own operations and lets them run at once (its
// methods are const); held by shared pointer, with no lock of the object's.
template <class Socket>
struct Unlocked {
    using Held = std::shared_ptr<Socket>;

    static Held hold(Held socket) { return socket; }

    template <class T>
    static asio::awaitable<vorn::Result<T>> run(Held held, vorn::VornError, Start<Socket, T> start) {
        co_return co_await start(*held);
    }

    template <class Use>
    static PyObject* idle(const Held& held, const char*, Use use) {
        return use(*held);
    }

    static std::optional<std::string> try_take(const Held& held) { return held->try_recv(); }
};

// A Python socket class over `Socket`, named `Name` (the class name of the
// error texts); `Cancelled()` is what a cancelled wait for the lock reports.
template <class Socket, Text Name, auto Cancelled, template <class> class Hold = Locked>
struct Class {
    using socket_type = Socket;
    using hold = Hold<Socket>;
    using Held = typename hold::Held;
    using Box = Boxed<Held>;
    static constexpr auto py_name = Name;
    static constexpr const char* name = Name.value;

    static vorn::VornError cancelled() { return Cancelled(); }

    // The object's socket, or RuntimeError "{name} is not initialised".
    static Held* held(PyObject* self) {
        Held* h = Box::get(self);
        if (!h) PyErr_Format(PyExc_RuntimeError, "%s is not initialised", name);
        return h;
    }

    // A new object of `type` holding `socket`.
    template <class S>
    static PyObject* create(PyTypeObject* type, S&& socket) {
        return Box::create(type, hold::hold(std::forward<S>(socket)));
    }
};

// The type object of a socket class whose constructor `Make` reads the
// arguments of the text signature `Sig` (constructor.hpp).
template <class C, Text Sig, auto Make>
PyTypeObject* new_type(PyMethodDef* methods) {
    return new_class<C, Sig, Make>(methods);
}

// add_class<C, Sig, Make>(module, methods) adds the class to the module (constructor.hpp).
using vorn_native::add_class;

// Hands an operation of one object to the bridge, on the worker that all of
// that object's operations share.
template <class C, class T>
PyObject* spawn(const typename C::Held& held, asio::awaitable<vorn::Result<T>> op) {
    return run_async(std::move(op), ToPython{}, bridge_runtime(held.get()));
}

// spawn for a receive's wait (receive::Source::wait): the bare future.
template <class C, class T>
PyObject* spawn_wait(const typename C::Held& held, asio::awaitable<vorn::Result<T>> op) {
    return run_async_future(std::move(op), ToPython{}, bridge_runtime(held.get()));
}

// The operation `Fn(socket, args...)` run under the object's hold.
template <class C, auto Fn, class T, class Tuple>
asio::awaitable<vorn::Result<T>> held_call(typename C::Held held, Tuple values) {
    Start<typename C::socket_type, T> start = [values = std::move(values)](typename C::socket_type& s) mutable {
        return as_result(apply_call<Fn>(s, std::move(values)));
    };
    return C::hold::template run<T>(std::move(held), C::cancelled(), std::move(start));
}

// VORN_WS_CALL: reads the arguments, then returns an awaitable of
// Fn(socket, args...) run under the object's hold.
template <class C, Text Func, Text Sig, auto Fn>
PyObject* call_form(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    auto* held = C::held(self);
    if (!held) return nullptr;
    auto values = read_args<Sig>(Func.value, ArgsOf<Fn>{}, args, nargs, kwnames);
    if (!values) return nullptr;
    using T = typename ValueOf<ResultOf<Fn>>::type;
    return spawn<C>(*held, held_call<C, Fn, T>(*held, std::move(*values)));
}

// The operation of VORN_WS_CHECKED: fails at once with a refused argument;
// else Fn(socket, argument) under the object's hold.
template <class C, auto Fn, class T, class Arg>
asio::awaitable<vorn::Result<T>> checked_call(typename C::Held held, vorn::Result<Arg> arg) {
    if (!arg) co_return vorn::fail(std::move(arg.error()));
    // Named rather than a temporary inside the co_await: g++ 12 destroys such
    // temporaries twice.
    auto op = held_call<C, Fn, T>(std::move(held), std::tuple<Arg>(std::move(*arg)));
    co_return co_await std::move(op);
}

// VORN_WS_CHECKED: Check(args...) builds the one argument of Fn under the
// interpreter lock, before the lock of the object is awaited, so that a
// refused argument fails without waiting behind a pending receive; its error
// is the awaitable's.
template <class C, Text Func, Text Sig, auto Check, auto Fn>
PyObject* checked_form(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    auto* held = C::held(self);
    if (!held) return nullptr;
    auto values = read_args<Sig>(Func.value, typename CallOf<decltype(Check)>::params{}, args, nargs, kwnames);
    if (!values) return nullptr;
    auto arg = std::apply([](auto&... v) { return Check(std::move(v)...); }, *values);
    using T = typename ValueOf<ResultOf<Fn>>::type;
    return spawn<C>(*held, checked_call<C, Fn, T>(*held, std::move(arg)));
}

// VORN_WS_IDLE: Fn(socket, args...) at once, if no operation holds the
// object's lock; RuntimeError `Busy` if one does.
template <class C, Text Func, Text Sig, auto Fn, Text Busy>
PyObject* idle_form(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    auto* held = C::held(self);
    if (!held) return nullptr;
    auto values = read_args<Sig>(Func.value, ArgsOf<Fn>{}, args, nargs, kwnames);
    if (!values) return nullptr;
    return C::hold::idle(*held, Busy.value, [&](typename C::socket_type& s) -> PyObject* {
        if constexpr (std::is_void_v<ResultOf<Fn>>) {
            apply_call<Fn>(s, std::move(*values));
            Py_RETURN_NONE;
        } else {
            return ToPython{}(apply_call<Fn>(s, std::move(*values)));
        }
    });
}

template <class Socket>
asio::awaitable<vorn::Status> wait_message(Socket& socket) {
    return socket.wait_message();
}

// `recv` (see receive.hpp): a message is taken at once while no operation
// holds the object; else a wait for the next message runs under its hold on
// the bridge, and the message is taken when the awaiting coroutine resumes.
// The receive reaches the socket through the object it keeps alive, so a
// message taken at once costs no copy of the object's hold.
template <class C>
struct RecvSource {
    // The object's hold: constructed, as `recv` checked, until the object goes.
    static const typename C::Held& held_of(PyObject* owner) noexcept { return *C::Box::get(owner); }
    static std::optional<std::string> try_take(PyObject* owner) { return C::hold::try_take(held_of(owner)); }
    static PyObject* wait(PyObject* owner) {
        const auto& held = held_of(owner);
        return spawn_wait<C>(held, held_call<C, &wait_message<typename C::socket_type>, Done>(held, std::tuple<>()));
    }
    static constexpr receive::Source source{&try_take, &wait};
};

template <class C>
PyObject* recv_form(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    if (!C::held(self)) return nullptr;
    if (!parse_args("recv", args, nargs, kwnames, nullptr, 0, 0, nullptr)) return nullptr;
    return receive::awaitable(self, RecvSource<C>::source);
}

// set_product_table(table): the socket maps symbols through a copy of `table`.
template <class Socket>
void set_product_table(Socket& socket, const vorn::product_table::ProductTable* table) {
    socket.set_product_table(table->clone());
}

// The forms of the ready-made rows.
template <class Socket>
auto connect(Socket& socket) {
    return socket.connect();
}
template <class Socket>
auto close(Socket& socket) {
    return socket.close();
}

}  // namespace vorn_native::ws_class

#define VORN_WS_ROW(name, sig, form) \
    {name, VORN_FASTCALL((&form)), METH_FASTCALL | METH_KEYWORDS, VORN_DOC(name, "($self" sig ")")}

// An awaitable method: `fn(socket, args...)` (a member function of the socket
// or a function taking it first) run under the object's hold.
#define VORN_WS_CALL(C, name, sig, fn) VORN_WS_ROW(name, sig, (::vorn_native::ws_class::call_form<C, name, sig, fn>))

// An awaitable method whose argument `check(args...)` builds first (see
// checked_form), then `fn(socket, argument)` runs under the object's hold.
#define VORN_WS_CHECKED(C, name, sig, check, fn) \
    VORN_WS_ROW(name, sig, (::vorn_native::ws_class::checked_form<C, name, sig, check, fn>))

// A synchronous accessor: `fn(socket, args...)` while the object is idle,
// RuntimeError `busy` otherwise.
#define VORN_WS_IDLE(C, name, sig, fn, busy) \
    VORN_WS_ROW(name, sig, (::vorn_native::ws_class::idle_form<C, name, sig, fn, busy>))

// connect(), close(), recv() and set_product_table(table) of any socket class.
#define VORN_WS_CONNECT(C) VORN_WS_CALL(C, "connect", "", ::vorn_native::ws_class::connect<C::socket_type>)
#define VORN_WS_CLOSE(C) VORN_WS_CALL(C, "close", "", ::vorn_native::ws_class::close<C::socket_type>)
#define VORN_WS_RECV(C) VORN_WS_ROW("recv", "", (::vorn_native::ws_class::recv_form<C>))
#define VORN_WS_SET_PRODUCT_TABLE(C, busy) \
    VORN_WS_IDLE(C, "set_product_table", ", table", ::vorn_native::ws_class::set_product_table<C::socket_type>, busy)
