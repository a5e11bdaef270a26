#pragma once
// The registration step of every binding file, called by module start-up in
// its fixed order. Each adds its classes or functions to the module and
// returns false with the Python error set on failure.

#include "registry/exchanges.hpp"
#include "lib/py.hpp"

namespace vorn_native {

using RegisterStep = bool (*)(PyObject* module);

// Each registered exchange has two binding files:
// python/exchanges/<name>/client.cpp, whose <name>_client::register_module
// adds its HTTP classes, and websocket.cpp, whose <name>_ws::register_module
// adds its socket classes.
#define VORN_BINDING_STEPS(E, name, buy, sell)               \
    namespace name##_client { bool register_module(PyObject* module); } \
    namespace name##_ws { bool register_module(PyObject* module); }
VORN_EXCHANGES(VORN_BINDING_STEPS)
#undef VORN_BINDING_STEPS

// The steps of each exchange, by vorn::exchange::Exchange.
inline constexpr RegisterStep kClientSteps[] = {
#define VORN_CLIENT_STEP(E, name, buy, sell) &name##_client::register_module,
    VORN_EXCHANGES(VORN_CLIENT_STEP)
#undef VORN_CLIENT_STEP
};
inline constexpr RegisterStep kSocketSteps[] = {
#define VORN_SOCKET_STEP(E, name, buy, sell) &name##_ws::register_module,
    VORN_EXCHANGES(VORN_SOCKET_STEP)
#undef VORN_SOCKET_STEP
};

namespace http_client { bool register_module(PyObject* module); }
namespace product_table { bool register_module(PyObject* module); }
namespace function_bindings {
bool register_module(PyObject* module);  // the module-level functions; the last step
bool register_signing(PyObject* module);  // functions 1-6, called by register_module
}

}  // namespace vorn_native
