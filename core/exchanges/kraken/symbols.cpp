// Product symbols to Kraken market symbols, through the client's product
// table when it has one.

#include "error/text.hpp"
#include "exchanges/kraken/client.hpp"

namespace vorn::exchanges::kraken {

Result<std::string> KrakenClient::exchange_symbol(std::string_view symbol, std::string_view prefix) const {
    if (symbol.find('-') == std::string_view::npos) return std::string(symbol);
    return exchange::exchange_symbol(product_table_.get(), kExchange, symbol, [&](std::string_view s) {
        return params::exchange_symbol_fallback(s, prefix);
    });
}

Result<std::optional<std::string>> KrakenClient::spot_asset_class(std::string_view symbol) const {
    const std::size_t dash = symbol.find('-');
    if (dash == std::string_view::npos) return std::optional<std::string>();
    if (const auto* table = product_table_.get()) {
        VORN_TRY(type, table->get_product_field("exchange_type", kExchange, symbol, std::nullopt));
        if (type == "tokenized_asset") return std::optional<std::string>("tokenized_asset");
        return std::optional<std::string>();
    }
    // Tokenized stocks are quoted with a trailing "x": AAPLx-USD-SPOT.
    const std::string_view base = symbol.substr(0, dash);
    if (!base.empty() && base.back() == 'x') return std::optional<std::string>("tokenized_asset");
    return std::optional<std::string>();
}

Status KrakenClient::push_product_symbol(Params& out, const KrakenParams& params, std::string_view name,
                                         std::string_view prefix) const {
    const auto product = params.get("product_symbol");
    if (!product) return {};
    VORN_TRY(symbol, exchange_symbol(*product, prefix));
    out.emplace_back(std::string(name), std::move(symbol));
    return {};
}

Status KrakenClient::push_required_product_symbol(Params& out, const KrakenParams& params, std::string_view name,
                                                  std::string_view prefix) const {
    VORN_TRY(product, params.required("product_symbol"));
    VORN_TRY(symbol, exchange_symbol(product, prefix));
    out.emplace_back(std::string(name), std::move(symbol));
    return {};
}

Result<std::string> KrakenClient::take_symbol(Params& params, std::string_view prefix) const {
    auto symbol = params::take_param(params, "symbol");
    if (!symbol) symbol = params::take_param(params, "product_symbol");
    if (!symbol) return fail_message("Kraken symbol is required.");
    return exchange_symbol(*symbol, prefix);
}

Status KrakenClient::normalize_symbol_query(Params& params, std::string_view name, std::string_view prefix) const {
    for (auto& [key, value] : params) {
        if (key != "product_symbol" && key != name) continue;
        VORN_TRY(symbol, exchange_symbol(value, prefix));
        key = std::string(name);
        value = std::move(symbol);
    }
    return {};
}

}  // namespace vorn::exchanges::kraken
