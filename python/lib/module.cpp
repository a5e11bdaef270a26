// Module start-up: PyInit__native builds the module once per process and
// fills it, in a fixed order, with the classes and functions of every
// binding file. Nothing else is built at import: runtimes, clients, tables
// and patterns are built on first use.

#include <atomic>
#include <cstdint>
#include <exception>

#include "lib/binding.hpp"
#include "lib/register.hpp"

namespace vorn_native {
namespace {

struct Step {
    const char* what;
    bool (*run)(PyObject* module);
};

// The start-up steps, in order; the first failing step stops the import.
constexpr Step kSteps[] = {
    {"ArcusHttpClient and ArcusSpotHttpClient", arcus_client::register_module},
    {"ArcusWebSocketClient", arcus_ws::register_module},
    {"AsterHttpClient", aster_client::register_module},
    {"Aster WebSocket classes", aster_ws::register_module},
    {"BackpackHttpClient", backpack_client::register_module},
    {"Backpack WebSocket classes", backpack_ws::register_module},
    {"BinanceHttpClient", binance_client::register_module},
    {"BingxHttpClient", bingx_client::register_module},
    {"BingX WebSocket classes", bingx_ws::register_module},
    {"BitgetHttpClient", bitget_client::register_module},
    {"Bitget WebSocket clients", bitget_ws::register_module},
    {"BybitHttpClient", bybit_client::register_module},
    {"Bybit WebSocket clients", bybit_ws::register_module},
    {"ExtendedHttpClient", extended_client::register_module},
    {"Extended WebSocket classes", extended_ws::register_module},
    {"HyperliquidHttpClient", hyperliquid_client::register_module},
    {"Hyperliquid WebSocket classes", hyperliquid_ws::register_module},
    {"HttpClient", http_client::register_module},
    {"KrakenHttpClient", kraken_client::register_module},
    {"Kraken WebSocket classes", kraken_ws::register_module},
    {"KucoinHttpClient", kucoin_client::register_module},
    {"KuCoin WebSocket classes", kucoin_ws::register_module},
    {"LighterCredentials and LighterHttpClient", lighter_client::register_module},
    {"Lighter WebSocket classes", lighter_ws::register_module},
    {"MexcHttpClient", mexc_client::register_module},
    {"MEXC WebSocket classes", mexc_ws::register_module},
    {"OkxHttpClient", okx_client::register_module},
    {"OndoHttpClient", ondo_client::register_module},
    {"Ondo WebSocket classes", ondo_ws::register_module},
    {"Binance WebSocket classes", binance_ws::register_module},
    {"OKX WebSocket clients", okx_ws::register_module},
    {"ProductTable", product_table::register_module},
    {"module functions", function_bindings::register_module},
};

// m_size 0 (not -1) makes CPython call the init function again on a
// re-import, which then hands back the one module object.
PyModuleDef module_def = {PyModuleDef_HEAD_INIT, "_native", "", 0, nullptr, nullptr, nullptr, nullptr, nullptr};

PyObject* module_cell = nullptr;
std::atomic<std::int64_t> first_interpreter{-1};

PyObject* init() {
    const std::int64_t id = PyInterpreterState_GetID(PyInterpreterState_Get());
    std::int64_t expected = -1;
    if (!first_interpreter.compare_exchange_strong(expected, id) && expected != id) {
        PyErr_SetString(PyExc_ImportError, "vorn._native does not support sub-interpreters");
        return nullptr;
    }
    if (module_cell) return Py_NewRef(module_cell);
    if (!exit_gate::install()) return nullptr;
    Ref module = Ref::steal(PyModule_Create(&module_def));
    if (!module) return nullptr;
    for (const Step& step : kSteps) {
        if (!step.run(module.get())) {
            if (!PyErr_Occurred()) PyErr_Format(PyExc_ImportError, "vorn._native start-up failed at %s", step.what);
            return nullptr;
        }
    }
    module_cell = Py_NewRef(module.get());
    return module.release();
}

}  // namespace
}  // namespace vorn_native

extern "C" __attribute__((visibility("default"))) PyObject* PyInit__native() {
    try {
        return vorn_native::init();
    } catch (const std::exception& e) {
        return vorn_native::raise_internal(e.what());
    } catch (...) {
        return vorn_native::raise_internal("unknown failure");
    }
}
