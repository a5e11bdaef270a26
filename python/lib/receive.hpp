#pragma once
// The awaitable that a socket class's `recv` returns.
//
// A message is taken only while the awaiting coroutine runs: at once when one
// is already waiting (the await finishes without suspending), else after a
// wait on the bridge that reports "a message is there" without taking it. A
// receive cancelled at any point (asyncio.wait_for, a task group, a task
// cancelled by hand) therefore takes nothing, and the message stays for the
// next receive: no frame is lost or reordered by giving up on a receive.

#include <memory>
#include <optional>
#include <string>

#include "lib/py.hpp"

namespace vorn_native::receive {

// Where one receive takes its message. Both hooks run on the event loop's
// thread with the GIL held.
class Source {
public:
    virtual ~Source() = default;
    // The next message if one is already waiting; never waits.
    virtual std::optional<std::string> try_take() = 0;
    // A new bridge future that finishes with None once a message waits, or
    // with the error a receive reports (time-out, end of the stream, not
    // connected); nullptr with a Python error set when it cannot be made.
    virtual PyObject* wait() = 0;
};

// The awaitable over `source`. Needs a running event loop (else asyncio's
// RuntimeError, and nothing is taken).
PyObject* awaitable(std::unique_ptr<Source> source);

}  // namespace vorn_native::receive
