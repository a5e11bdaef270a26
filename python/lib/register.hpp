#pragma once
// The registration step of every binding file, called by module start-up in
// its fixed order. Each adds its classes or functions to the module and
// returns false with the Python error set on failure.

#include "lib/py.hpp"

namespace vorn_native {

namespace arcus_client { bool register_module(PyObject* module); }  // "ArcusHttpClient", "ArcusSpotHttpClient"
namespace arcus_ws { bool register_module(PyObject* module); }  // "ArcusWebSocketClient"
namespace aster_client { bool register_module(PyObject* module); }  // "AsterHttpClient"
namespace aster_ws { bool register_module(PyObject* module); }      // the two Aster socket classes, public first
namespace backpack_client { bool register_module(PyObject* module); }  // "BackpackHttpClient"
namespace backpack_ws { bool register_module(PyObject* module); }  // the two Backpack socket classes, public first
namespace binance_client { bool register_module(PyObject* module); }  // "BinanceHttpClient"
namespace binance_ws { bool register_module(PyObject* module); }  // the four Binance WebSocket classes
namespace bingx_client { bool register_module(PyObject* module); }  // "BingxHttpClient"
namespace bingx_ws { bool register_module(PyObject* module); }      // the two BingX socket classes, public first
namespace bitget_client { bool register_module(PyObject* module); }  // BitgetHttpClient
namespace bitget_ws { bool register_module(PyObject* module); }      // the two Bitget socket classes, public first
namespace bybit_client { bool register_module(PyObject* module); }  // BybitHttpClient
namespace bybit_ws { bool register_module(PyObject* module); }      // the two Bybit socket classes, public first
namespace extended_client { bool register_module(PyObject* module); }  // "ExtendedHttpClient"
namespace extended_ws { bool register_module(PyObject* module); }      // the two Extended socket classes, public first
namespace http_client { bool register_module(PyObject* module); }
namespace hyperliquid_client { bool register_module(PyObject* module); }  // "HyperliquidHttpClient"
namespace hyperliquid_ws { bool register_module(PyObject* module); }      // the two Hyperliquid socket classes
namespace kraken_client { bool register_module(PyObject* module); }  // "KrakenHttpClient"
namespace kraken_ws { bool register_module(PyObject* module); }      // the four Kraken socket classes, v1 first
namespace kucoin_client { bool register_module(PyObject* module); }  // "KucoinHttpClient"
namespace kucoin_ws { bool register_module(PyObject* module); }      // the three KuCoin socket classes
namespace lighter_client { bool register_module(PyObject* module); }  // "LighterCredentials", "LighterHttpClient"
namespace lighter_ws { bool register_module(PyObject* module); }      // the two Lighter socket classes
namespace mexc_client { bool register_module(PyObject* module); }  // "MexcHttpClient"
namespace mexc_ws { bool register_module(PyObject* module); }      // the MEXC socket classes, futures first
namespace okx_client { bool register_module(PyObject* module); }  // OkxHttpClient
namespace okx_ws { bool register_module(PyObject* module); }      // the two OKX socket classes
namespace ondo_client { bool register_module(PyObject* module); }  // "OndoHttpClient"
namespace ondo_ws { bool register_module(PyObject* module); }      // the two Ondo socket classes, public first
namespace product_table { bool register_module(PyObject* module); }
namespace function_bindings {
bool register_module(PyObject* module);  // the module-level functions; the last step
bool register_signing(PyObject* module);  // functions 1-6, called by register_module
}

}  // namespace vorn_native
