#include "kit/symbols.hpp"

namespace vorn::exchange {

Result<std::string> table_exchange_symbol(const product_table::ProductTable& table, std::string_view exchange,
                                          std::string_view product_symbol) {
    const auto hit = product_table::lookup_unique_index(table.product_symbol_index(), exchange, product_symbol);
    if (hit.unique()) return table.rows()[hit.row].exchange_symbol;
    product_table::ProductFilter filter;
    filter.product_symbol = product_symbol;
    filter.exchange = exchange;
    return table.get("exchange_symbol", filter);
}

}  // namespace vorn::exchange
