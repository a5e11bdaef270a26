// Product symbols to Bybit symbols and categories.

#include <vector>

#include "exchanges/bybit/client.hpp"
#include "timeframe/timeframe.hpp"

namespace vorn::exchanges::bybit {

namespace {

std::vector<std::string_view> split_dash(std::string_view text) {
    std::vector<std::string_view> parts;
    while (true) {
        const auto at = text.find('-');
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

}  // namespace

Result<std::string> BybitClient::exchange_symbol(std::string_view symbol) const {
    if (!params::is_product_symbol(symbol)) return params::exchange_symbol_fallback(symbol);
    return exchange::exchange_symbol(product_table_.get(), kExchange, symbol,
                                     [](std::string_view s) { return params::exchange_symbol_fallback(s); });
}

Result<std::string> BybitClient::category_for_product_symbol(std::string_view symbol,
                                                             std::string_view fallback) const {
    const auto* table = product_table_.get();
    if (!params::is_product_symbol(symbol) || !table) return params::category_for_product_symbol_fallback(symbol, fallback);
    return table->get_product_value("exchange_type", kExchange, symbol);
}

Status BybitClient::push_symbol_category(Params& query, std::string_view symbol, bool with_category) const {
    VORN_TRY(native, exchange_symbol(symbol));
    query.emplace_back("symbol", std::move(native));
    if (!with_category) return {};
    std::string start = "linear";
    for (const auto& [name, value] : query) {
        if (name == "category") {
            start = value;
            break;
        }
    }
    VORN_TRY(category, category_for_product_symbol(symbol, start));
    std::erase_if(query, [](const auto& p) { return p.first == "category"; });
    query.emplace_back("category", std::move(category));
    return {};
}

Status BybitClient::insert_symbol_category(json::Object& body, std::string_view symbol) const {
    std::string start = "linear";
    if (const json::Value* current = body.find("category"); current && current->is_string()) {
        start = current->as_string();
    }
    VORN_TRY(category, category_for_product_symbol(symbol, start));
    body.insert_or_assign("category", json::Value(std::move(category)));
    VORN_TRY(native, exchange_symbol(symbol));
    body.insert_or_assign("symbol", json::Value(std::move(native)));
    return {};
}

Result<Params> BybitClient::normalize_symbol_params(Params params, bool with_category) const {
    // A product symbol names its own category: BTC-USDT-SWAP is linear
    // whatever category the caller gives. A native symbol (BTCUSDT) does not,
    // so its category starts from the caller's (the last one given) and a
    // spot request stays spot.
    std::optional<std::string> given;
    for (const auto& [name, value] : params) {
        if (name == "category") given = value;
    }
    const std::string caller_start = given.value_or("linear");
    const auto start = [&](std::string_view symbol) -> std::string_view {
        return params::is_product_symbol(symbol) ? std::string_view("linear") : std::string_view(caller_start);
    };

    Params out;
    out.reserve(params.size() + 1);
    std::optional<std::string> category = given;
    std::optional<std::string> product;
    for (auto& pair : params) {
        if (pair.first == "category") {
            category = std::move(pair.second);
        } else if (pair.first == "product_symbol") {
            product = std::move(pair.second);
        } else if (pair.first == "symbol" && params::is_product_symbol(pair.second)) {
            VORN_TRY(native, exchange_symbol(pair.second));
            if (with_category) {
                VORN_TRY(derived, category_for_product_symbol(pair.second, start(pair.second)));
                category = std::move(derived);
            }
            out.emplace_back("symbol", std::move(native));
        } else {
            out.push_back(std::move(pair));
        }
    }
    if (product) {
        VORN_TRY(native, exchange_symbol(*product));
        out.emplace_back("symbol", std::move(native));
        if (with_category) {
            VORN_TRY(derived, category_for_product_symbol(*product, start(*product)));
            category = std::move(derived);
        }
    }
    if (category) out.insert(out.begin(), {"category", std::move(*category)});
    return out;
}

Result<Params> BybitClient::normalize_kline_params(Params params) const {
    VORN_TRY(out, normalize_symbol_params(std::move(params), true));
    for (auto& [name, value] : out) {
        if (name == "startTime") {
            name = "start";
        } else if (name == "endTime") {
            name = "end";
        } else if (name == "interval") {
            VORN_TRY(interval, timeframe::bybit_convert_timeframe(value));
            value = std::string(interval);
        }
    }
    return out;
}

Result<std::string> BybitClient::strategy_category(std::string_view symbol,
                                                   std::optional<std::string_view> category) const {
    const auto parts = split_dash(symbol);
    if (parts.size() == 1) {
        if (!category) return fail_message("category is required for native symbols");
        return std::string(*category);
    }
    VORN_TRY(kind, category_for_product_symbol(symbol, "linear"));
    std::string_view mapped;
    if (kind == "linear" && parts.size() == 3 && parts[1] == "USDT" && parts[2] == "SWAP") {
        mapped = "UTA_USDT";
    } else if (kind == "linear" && parts.size() == 3 && parts[1] == "USDC" && parts[2] == "SWAP") {
        mapped = "UTA_USDC";
    } else if (kind == "linear" && parts.size() == 4 && parts[1] == "USDT" && parts[3] == "SWAP") {
        mapped = "UTA_USDT_FUTURE";
    } else if (kind == "inverse" && parts.size() == 3 && parts[1] == "USD" && parts[2] == "SWAP") {
        mapped = "UTA_INVERSE";
    } else if (kind == "inverse" && parts.size() == 4 && parts[1] == "USD" && parts[3] == "SWAP") {
        mapped = "UTA_INVERSE_FUTURE";
    } else if (kind == "spot" && parts.size() == 3 && parts[2] == "SPOT") {
        mapped = "UTA_SPOT";
    } else {
        return fail_message("unsupported strategy product symbol/category");
    }
    if (category && *category != mapped) return fail_message("category does not match product_symbol");
    return std::string(mapped);
}

}  // namespace vorn::exchanges::bybit
