#pragma once
// The awaitable that a socket class's `recv` returns.
//
// A message is taken only while the awaiting coroutine runs: at once when one
// is already waiting (the await finishes without suspending), else after a
// wait on the bridge that reports "a message is there" without taking it. A
// receive cancelled at any point (asyncio.wait_for, a task group, a task
// cancelled by hand) therefore takes nothing, and the message stays for the
// next receive: no frame is lost or reordered by giving up on a receive.

#include <optional>
#include <string>

#include "lib/py.hpp"

namespace vorn_native::receive {

// Where one receive takes its message: two hooks over the object that made
// the receive (the socket object), which the receive keeps alive. Both run on
// the event loop's thread with the GIL held.
struct Source {
    // The next message if one is already waiting; never waits.
    std::optional<std::string> (*try_take)(PyObject* owner);
    // A new bridge future that finishes with None once a message waits, or
    // with the error a receive reports (time-out, end of the stream, not
    // connected); nullptr with a Python error set when it cannot be made.
    PyObject* (*wait)(PyObject* owner);
};

// The awaitable over `source` (which lives for the process) and `owner`.
// Needs a running event loop (else asyncio's RuntimeError, and nothing is
// taken).
PyObject* awaitable(PyObject* owner, const Source& source);

}  // namespace vorn_native::receive
