#pragma once
// Small product tables for the symbol-mapping tests.

#include <string>
#include <utility>
#include <vector>

#include "product_table/product_table.hpp"

namespace vorn::test::support {

// One row per (product symbol, exchange symbol) pair, all of `exchange`.
inline product_table::ProductTable product_table_of(const std::string& exchange,
                                                    std::vector<std::pair<std::string, std::string>> rows) {
    std::vector<product_table::MarketInfo> infos;
    for (auto& [product, exchange_symbol] : rows) {
        product_table::MarketInfo m;
        m.exchange = exchange;
        m.product_symbol = std::move(product);
        m.exchange_symbol = std::move(exchange_symbol);
        infos.push_back(std::move(m));
    }
    return product_table::ProductTable(std::move(infos));
}

}  // namespace vorn::test::support
