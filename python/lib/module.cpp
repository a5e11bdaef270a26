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

using vorn::exchange::Exchange;

struct Step {
    const char* what;
    RegisterStep run;
    // The exchange whose HTTP or socket classes the step adds (kExchangeCount: none).
    std::size_t exchange = vorn::exchange::kExchangeCount;
    bool sockets = false;
};

constexpr Step http_classes(Exchange e, const char* what) {
    return {what, kClientSteps[static_cast<std::size_t>(e)], static_cast<std::size_t>(e), false};
}
constexpr Step socket_classes(Exchange e, const char* what) {
    return {what, kSocketSteps[static_cast<std::size_t>(e)], static_cast<std::size_t>(e), true};
}

// The start-up steps, in order; the first failing step stops the import.
constexpr Step kSteps[] = {
    http_classes(Exchange::Arcus, "ArcusHttpClient and ArcusSpotHttpClient"),
    socket_classes(Exchange::Arcus, "ArcusWebSocketClient"),
    http_classes(Exchange::Aster, "AsterHttpClient"),
    socket_classes(Exchange::Aster, "Aster WebSocket classes"),
    http_classes(Exchange::Backpack, "BackpackHttpClient"),
    socket_classes(Exchange::Backpack, "Backpack WebSocket classes"),
    http_classes(Exchange::Binance, "BinanceHttpClient"),
    http_classes(Exchange::Bingx, "BingxHttpClient"),
    socket_classes(Exchange::Bingx, "BingX WebSocket classes"),
    http_classes(Exchange::Bitget, "BitgetHttpClient"),
    socket_classes(Exchange::Bitget, "Bitget WebSocket clients"),
    http_classes(Exchange::Bybit, "BybitHttpClient"),
    socket_classes(Exchange::Bybit, "Bybit WebSocket clients"),
    http_classes(Exchange::Extended, "ExtendedHttpClient"),
    socket_classes(Exchange::Extended, "Extended WebSocket classes"),
    http_classes(Exchange::Hyperliquid, "HyperliquidHttpClient"),
    socket_classes(Exchange::Hyperliquid, "Hyperliquid WebSocket classes"),
    {"HttpClient", http_client::register_module},
    http_classes(Exchange::Kraken, "KrakenHttpClient"),
    socket_classes(Exchange::Kraken, "Kraken WebSocket classes"),
    http_classes(Exchange::Kucoin, "KucoinHttpClient"),
    socket_classes(Exchange::Kucoin, "KuCoin WebSocket classes"),
    http_classes(Exchange::Lighter, "LighterCredentials and LighterHttpClient"),
    socket_classes(Exchange::Lighter, "Lighter WebSocket classes"),
    http_classes(Exchange::Mexc, "MexcHttpClient"),
    socket_classes(Exchange::Mexc, "MEXC WebSocket classes"),
    http_classes(Exchange::Okx, "OkxHttpClient"),
    http_classes(Exchange::Ondo, "OndoHttpClient"),
    socket_classes(Exchange::Ondo, "Ondo WebSocket classes"),
    socket_classes(Exchange::Binance, "Binance WebSocket classes"),
    socket_classes(Exchange::Okx, "OKX WebSocket clients"),
    {"ProductTable", product_table::register_module},
    {"module functions", function_bindings::register_module},
};

// Every registered exchange has its HTTP step and its socket step, once each.
static_assert([] {
    std::size_t http[vorn::exchange::kExchangeCount] = {}, sockets[vorn::exchange::kExchangeCount] = {};
    for (const Step& step : kSteps)
        if (step.exchange < vorn::exchange::kExchangeCount) ++(step.sockets ? sockets : http)[step.exchange];
    for (std::size_t i = 0; i < vorn::exchange::kExchangeCount; ++i)
        if (http[i] != 1 || sockets[i] != 1) return false;
    return true;
}(), "each exchange of registry/exchanges.hpp needs its two start-up steps");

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
