#pragma once
// The Python face of the product table: the classes "ProductTable" and
// "ProductColumn" and the conversions between row dicts and rows.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "lib/py.hpp"
#include "kit/exchange_http_client.hpp"
#include "product_table/product_table.hpp"

namespace vorn_native::product_table {

// The twelve column values of one row dict, by column position; absent keys
// are empty.
using RowTexts = std::array<std::optional<std::string>, vorn::product_table::kColumnCount>;

// A row from its column values: exchange, exchange_symbol, product_symbol,
// product_type and exchange_type are required (ValueError "missing product
// table field: {}"), min_notional defaults to "0", size_per_contract to "1",
// the rest to "".
std::optional<vorn::product_table::MarketInfo> market_info_from_map(RowTexts&& texts);
// A row as a dict whose keys come in byte order of the column names.
PyObject* market_info_to_map(const vorn::product_table::MarketInfo& row);
// The row's text for one of the twelve column names, else nullptr.
const std::string* market_info_field(const vorn::product_table::MarketInfo& row, std::string_view key);
// A table from a sequence of row dicts (every key and value a str).
std::optional<vorn::product_table::ProductTable> table_from_rows(PyObject* rows);
// One column of every row as a new "ProductColumn"; ValueError "Key not
// found: {}" for another name unless the table has no rows.
PyObject* column_values(const vorn::product_table::ProductTable& table, std::string_view name);

// The "ProductTable" type, created on first use.
PyTypeObject* table_type();
// The table inside a "ProductTable" object; TypeError for any other object.
const vorn::product_table::ProductTable* table_from_py(PyObject* object);
// A new "ProductTable" object owning `table`.
PyObject* wrap_table(vorn::product_table::ProductTable table);

// The exchange of an exchange_name argument; ValueError "Invalid
// exchange_name: {}" for any text but the fifteen lower-case names.
std::optional<vorn::exchange::Exchange> exchange_from_name(std::string_view name);
// Adds fetch_product_table and fetch_product_table_async.
bool register_fetch(PyObject* module);

}  // namespace vorn_native::product_table
