#pragma once
// Product symbols to exchange symbols through a client's product table.

#include <memory>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "product_table/product_table.hpp"

namespace vorn::exchange {

// The exchange symbol of the only row of `exchange` with this product
// symbol; the table's own error when there is no such row or more than one.
Result<std::string> table_exchange_symbol(const product_table::ProductTable& table, std::string_view exchange,
                                          std::string_view product_symbol);

// Through the table when there is one; else the exchange's own reading of
// the symbol (`fallback(product_symbol)`, returning Result<std::string> or
// std::string).
template <class Fallback>
Result<std::string> exchange_symbol(const product_table::ProductTable* table, std::string_view exchange,
                                    std::string_view product_symbol, Fallback&& fallback) {
    if (table) return table_exchange_symbol(*table, exchange, product_symbol);
    return fallback(product_symbol);
}

// The product table a client holds: shared by its copies until one of them
// installs another.
class ProductTableSlot {
public:
    void set(product_table::ProductTable table) {
        table_ = std::make_shared<const product_table::ProductTable>(std::move(table));
    }
    const product_table::ProductTable* get() const noexcept { return table_.get(); }

private:
    std::shared_ptr<const product_table::ProductTable> table_;
};

}  // namespace vorn::exchange
