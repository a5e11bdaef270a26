// Product symbols to MEXC symbols, through the client's product table when it
// has one: BTC-USDT-SPOT is BTCUSDT for spot and BTC_USDT for contracts.

#include "error/text.hpp"
#include "exchanges/mexc/client.hpp"

namespace vorn::exchanges::mexc {

namespace {

std::optional<std::string_view> symbol_value(const Params& params) {
    const MexcParams p(params);
    if (auto s = p.get("symbol")) return s;
    return p.get("product_symbol");
}

}  // namespace

Result<std::string> MexcClient::exchange_symbol(std::string_view symbol, std::string_view separator) const {
    if (symbol.find('-') == std::string_view::npos) return std::string(symbol);
    return exchange::exchange_symbol(product_table_.get(), kExchange, symbol, [&](std::string_view s) {
        return Result<std::string>(params::exchange_symbol_fallback(s, separator));
    });
}

Result<std::string> MexcClient::take_symbol(Params& params, std::string_view separator) const {
    auto value = params::take_param(params, "symbol");
    if (!value) value = params::take_param(params, "product_symbol");
    if (!value) return fail_message("MEXC symbol is required.");
    return exchange_symbol(*value, separator);
}

Result<std::string> MexcClient::required_contract_symbol(const Params& params) const {
    const auto value = symbol_value(params);
    if (!value) return fail(exchange::missing_parameter("product_symbol"));
    return exchange_symbol(*value, kContractSeparator);
}

Status MexcClient::push_product_symbol(Params& out, const Params& params, std::string_view separator) const {
    const auto value = symbol_value(params);
    if (!value) return {};
    VORN_TRY(symbol, exchange_symbol(*value, separator));
    out.emplace_back("symbol", std::move(symbol));
    return {};
}

Status MexcClient::push_required_product_symbol(Params& out, const Params& params,
                                                std::string_view separator) const {
    if (!symbol_value(params)) return fail(exchange::missing_parameter("product_symbol"));
    return push_product_symbol(out, params, separator);
}

Status MexcClient::insert_product_symbol(json::Object& body, const Params& params, std::string_view separator) const {
    const auto value = symbol_value(params);
    if (!value) return {};
    VORN_TRY(symbol, exchange_symbol(*value, separator));
    body.insert_or_assign("symbol", json::Value(std::move(symbol)));
    return {};
}

Status MexcClient::insert_required_product_symbol(json::Object& body, const Params& params,
                                                  std::string_view separator) const {
    if (!symbol_value(params)) return fail(exchange::missing_parameter("product_symbol"));
    return insert_product_symbol(body, params, separator);
}

Status MexcClient::normalize_symbol_params(Params& params, std::string_view separator) const {
    for (auto& [name, value] : params) {
        if (name != "symbol" && name != "product_symbol") continue;
        VORN_TRY(symbol, exchange_symbol(value, separator));
        name = "symbol";
        value = std::move(symbol);
    }
    return {};
}

}  // namespace vorn::exchanges::mexc
