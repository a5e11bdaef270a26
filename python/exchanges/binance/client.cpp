// The BinanceHttpClient class: Binance REST requests by market and path, raw
// or checked, and the named public and private operations, each synchronous
// or awaitable (client_class.hpp).

#include "exchanges/binance/client.hpp"
#include "lib/args.hpp"
#include "lib/binding.hpp"
#include "lib/client_class.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"

namespace vorn_native {

// A market name, any case: "spot" (or "wallet"), "futures" ("future",
// "swap"), "options" ("option"), "portfolio_margin" ("pm"), "equity"
// ("stock"); ValueError "unsupported Binance market: {}" otherwise.
template <>
struct Param<vorn::exchanges::binance::BinanceMarket> : TextTaken {
    static std::optional<vorn::exchanges::binance::BinanceMarket> finish(std::string&& text) {
        using vorn::exchanges::binance::BinanceMarket;
        std::string lower = text;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (lower == "spot" || lower == "wallet") return BinanceMarket::Spot;
        if (lower == "futures" || lower == "future" || lower == "swap") return BinanceMarket::Futures;
        if (lower == "options" || lower == "option") return BinanceMarket::Options;
        if (lower == "portfolio_margin" || lower == "pm") return BinanceMarket::PortfolioMargin;
        if (lower == "equity" || lower == "stock") return BinanceMarket::Equity;
        PyErr_SetString(PyExc_ValueError, ("unsupported Binance market: " + text).c_str());
        return std::nullopt;
    }
};

}  // namespace vorn_native

namespace vorn_native::binance_client {
namespace {

using client_class::Op;
using vorn::Params;
using vorn::exchange::ValidatedResponse;
using vorn::exchanges::binance::BinanceClient;
using vorn::exchanges::binance::BinanceMarket;
using vorn::http::HttpMethod;
using vorn::http::HttpResponse;
namespace bin = vorn::exchanges::binance;

using Class = client_class::Class<BinanceClient, "BinanceHttpClient">;

// The timeout is read after every URL.
vorn::Result<BinanceClient> make_client(std::optional<std::string> api_key, std::optional<std::string> api_secret,
                                        args::Late<args::HttpTimeout> timeout,
                                        std::optional<std::string> spot_base_url,
                                        std::optional<std::string> futures_base_url,
                                        std::optional<std::string> options_base_url,
                                        std::optional<std::string> coin_futures_base_url,
                                        std::optional<std::string> portfolio_margin_base_url,
                                        std::optional<std::string> alpha_base_url) {
    auto client = BinanceClient::with_all_base_urls(
        std::move(api_key), std::move(api_secret), timeout.value,
        spot_base_url.value_or(std::string(bin::kDefaultSpotBaseUrl)),
        futures_base_url.value_or(std::string(bin::kDefaultFuturesBaseUrl)),
        options_base_url.value_or(std::string(bin::kDefaultOptionsBaseUrl)));
    if (!client) return client;
    client->coin_futures_base_url = coin_futures_base_url.value_or(std::string(bin::kDefaultCoinFuturesBaseUrl));
    client->portfolio_margin_base_url =
        portfolio_margin_base_url.value_or(std::string(bin::kDefaultPortfolioMarginBaseUrl));
    client->alpha_base_url = alpha_base_url.value_or(std::string(bin::kDefaultAlphaBaseUrl));
    return client;
}

// ---- the client operations, each on its own copy of the client ----

Op<ValidatedResponse> request(BinanceClient c, HttpMethod method, BinanceMarket market, std::string path,
                              Params params, bool is_signed) {
    co_return co_await c.request(market, method, std::move(path), std::move(params), is_signed);
}

Op<HttpResponse> raw(BinanceClient c, HttpMethod method, BinanceMarket market, std::string path, Params params,
                     bool is_signed) {
    co_return co_await c.request_raw(market, method, std::move(path), std::move(params), is_signed);
}

Op<HttpResponse> raw_auto(BinanceClient c, HttpMethod method, std::string path, Params params, bool is_signed) {
    co_return co_await c.request_raw_auto(method, std::move(path), std::move(params), is_signed);
}

#define VORN_MARKET_SIG ", method, market, path, params=None, signed=True"

PyMethodDef methods[] = {
    VORN_SET_PRODUCT_TABLE(Class),
    VORN_CLIENT_CALL(Class, "request", VORN_MARKET_SIG, request, python_validated_response),
    VORN_CLIENT_CALL(Class, "request_raw_json", VORN_MARKET_SIG, raw, python_json_http_response),
    VORN_CLIENT_CALL(Class, "request_raw_auto_json", ", method, path, params=None, signed=True", raw_auto,
                     python_json_http_response),
    VORN_NAMED_REQUESTS(Class),
    VORN_END_METHODS,
};

}  // namespace

bool register_module(PyObject* module) {
    return client_class::add_class<Class,
                                   "(api_key=None, api_secret=None, timeout=10.0, spot_base_url=None, "
                                   "futures_base_url=None, options_base_url=None, coin_futures_base_url=None, "
                                   "portfolio_margin_base_url=None, alpha_base_url=None)",
                                   make_client>(module, methods);
}

}  // namespace vorn_native::binance_client
