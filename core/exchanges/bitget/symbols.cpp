// Product symbols to Bitget symbols. A text without "-" is already a Bitget
// symbol; a text with "-" is a product symbol, mapped through the product
// table when the client has one, else by the fallback of params.hpp.

#include "exchanges/bitget/client.hpp"

namespace vorn::exchanges::bitget {

// Returns the text unchanged when it has no '-'. Otherwise the shared exchange mapping does the
// work: it receives the product table pointer, the exchange id and the params fallback, wrapped in
// a lambda so it can be passed as a callable. A mapping failure comes back as the Result error.
Result<std::string> BitgetClient::exchange_symbol(std::string_view symbol) const {
    if (symbol.find('-') == std::string_view::npos) return std::string(symbol);
    return exchange::exchange_symbol(product_table_.get(), kExchange, symbol,
                                     [](std::string_view s) { return params::exchange_symbol_fallback(s); });
}

// Optional query form. An absent product_symbol leaves out untouched and succeeds, and a mapping
// error returns before anything is appended. Because it appends, any "symbol" pair already in out
// stays, and a second one is added.
Status BitgetClient::push_product_symbol(Params& out, const BitgetParams& params) const {
    const auto product = params.get("product_symbol");
    if (!product) return {};
    VORN_TRY(symbol, exchange_symbol(*product));
    out.emplace_back("symbol", std::move(symbol));
    return {};
}

// JSON-body counterpart of push_product_symbol. insert_or_assign overwrites a "symbol" key already
// copied from the caller's parameters, so the mapped product symbol wins.
Status BitgetClient::insert_product_symbol(json::Object& out, const BitgetParams& params) const {
    const auto product = params.get("product_symbol");
    if (!product) return {};
    VORN_TRY(symbol, exchange_symbol(*product));
    out.insert_or_assign("symbol", json::Value(std::move(symbol)));
    return {};
}

// Fails with a missing-parameter error naming product_symbol even when a raw "symbol" was given;
// only the Uta step accepts a raw symbol.
Status BitgetClient::push_required_product_symbol(Params& out, const BitgetParams& params) const {
    if (!params.has("product_symbol")) return fail(exchange::missing_parameter("product_symbol"));
    return push_product_symbol(out, params);
}

Status BitgetClient::insert_required_product_symbol(json::Object& out, const BitgetParams& params) const {
    if (!params.has("product_symbol")) return fail(exchange::missing_parameter("product_symbol"));
    return insert_product_symbol(out, params);
}

// Unified-account form: a raw "symbol" is sent verbatim with no mapping and takes priority, and
// product_symbol is mapped only when symbol is absent.
Status BitgetClient::push_uta_symbol(Params& out, const BitgetParams& params) const {
    if (const auto symbol = params.get("symbol")) {
        out.emplace_back("symbol", std::string(*symbol));
        return {};
    }
    return push_product_symbol(out, params);
}

Status BitgetClient::insert_uta_symbol(json::Object& out, const BitgetParams& params) const {
    if (const auto symbol = params.get("symbol")) {
        out.insert_or_assign("symbol", json::Value(*symbol));
        return {};
    }
    return insert_product_symbol(out, params);
}

// Renames each symbol or product_symbol pair to "symbol" in place and maps its value, keeping the
// pair order. If both names are given, the result holds two "symbol" pairs. The first mapping
// error aborts the whole call.
Result<Params> BitgetClient::normalize_symbol_params(Params params) const {
    for (auto& [name, value] : params) {
        if (name != "symbol" && name != "product_symbol") continue;
        VORN_TRY(symbol, exchange_symbol(value));
        name = "symbol";
        value = std::move(symbol);
    }
    return params;
}

// Routes a row's SymbolStep to its query helper: None adds nothing, IfGiven maps when present,
// Required demands product_symbol, and Uta prefers a raw symbol. The trailing return covers values
// outside the four cases.
Status BitgetClient::push_symbol(SymbolStep step, Params& out, const BitgetParams& params) const {
    switch (step) {
    case SymbolStep::None:
        return {};
    case SymbolStep::IfGiven:
        return push_product_symbol(out, params);
    case SymbolStep::Required:
        return push_required_product_symbol(out, params);
    case SymbolStep::Uta:
        return push_uta_symbol(out, params);
    }
    return {};
}

// Body counterpart of push_symbol, with the same step-to-helper mapping.
Status BitgetClient::insert_symbol(SymbolStep step, json::Object& out, const BitgetParams& params) const {
    switch (step) {
    case SymbolStep::None:
        return {};
    case SymbolStep::IfGiven:
        return insert_product_symbol(out, params);
    case SymbolStep::Required:
        return insert_required_product_symbol(out, params);
    case SymbolStep::Uta:
        return insert_uta_symbol(out, params);
    }
    return {};
}

}  // namespace vorn::exchanges::bitget
