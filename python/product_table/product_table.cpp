// The Python classes "ProductTable" and "ProductColumn": a product table built
// from row dicts, its look-ups, rows back as dicts, column access and CSV
// output. Every method runs under the interpreter lock; the table never
// changes after construction.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/binding.hpp"
#include "lib/convert.hpp"
#include "lib/register.hpp"
#include "product_table/product_table.hpp"
#include "product_table/python_product_table.hpp"

namespace vorn_native::product_table {

using vorn::product_table::kColumnCount;
using vorn::product_table::kColumnNames;
using vorn::product_table::MarketInfo;
using vorn::product_table::ProductFilter;
using vorn::product_table::ProductTable;

namespace {

// The table of one "ProductTable" object, with a lazily built Python-side
// index for get_exchange_symbol: exchange -> product symbol -> exchange
// symbol, holding only the pairs whose index entry is unique. A hit is two
// dict probes on the caller's own (hash-cached) str objects and no new object.
struct PyProductTable {
    ProductTable table;
    // Null until the first fast-path get_exchange_symbol builds it. After that the object owns it
    // and reuses it on every later call, since the table never changes.
    Ref exchange_symbols;

    explicit PyProductTable(ProductTable t) : table(std::move(t)) {}
};

using TableBox = Boxed<PyProductTable>;
using ColumnBox = Boxed<std::vector<std::string>>;

// Sets `type` with the exact bytes of `text` (no truncation at a NUL).
PyObject* raise_text(PyObject* type, std::string_view text) {
    // Always returns nullptr, so a caller can return its result as the error value. The exception
    // is set only if the message str could be made.
    Ref message = Ref::steal(py_str(text));
    if (message) PyErr_SetObject(type, message.get());
    return nullptr;
}

PyObject* raise_value_error(const vorn::VornError& error) { return raise_text(PyExc_ValueError, error.display()); }

// A str argument as a view into the str object (valid for the call).
std::optional<std::string_view> text_arg(PyObject* o, const char* name) {
    // A missing or non-str object goes through arg_str only for the TypeError it sets. The view
    // points into the str's cached UTF-8 form; a str with no UTF-8 form, such as one with lone
    // surrogates, fails in PyUnicode_AsUTF8AndSize with its error set.
    if (!o || !PyUnicode_Check(o)) {
        arg_str(o, name);  // sets the binding layer's TypeError
        return std::nullopt;
    }
    Py_ssize_t len = 0;
    const char* s = PyUnicode_AsUTF8AndSize(o, &len);
    if (!s) return std::nullopt;
    return std::string_view(s, static_cast<std::size_t>(len));
}

// A str-or-None argument; the outer optional is empty on a conversion error.
std::optional<std::optional<std::string_view>> optional_text_arg(PyObject* o, const char* name) {
    // An absent or None argument gives an engaged outer optional holding an empty inner one, so it
    // is not taken for a failure.
    if (!o || o == Py_None) return std::optional<std::string_view>();
    auto text = text_arg(o, name);
    if (!text) return std::nullopt;
    return std::optional<std::string_view>(*text);
}

// Column names as Python str objects, built once.
PyObject* column_key(std::size_t i) {
    // Interned strs are cached for the life of the process and never released. A failed intern
    // leaves its slot null and returns null with the error; the next call retries it.
    static std::array<PyObject*, kColumnCount> keys{};
    if (!keys[i]) keys[i] = PyUnicode_InternFromString(kColumnNames[i].data());
    return keys[i];
}

// Column positions in byte order of their names: the key order of row dicts.
constexpr std::array<std::size_t, kColumnCount> kSortedColumns = {8, 0, 1, 4, 10, 7, 5, 2, 3, 9, 11, 6};

// A failed result becomes a ValueError with the error's display text; a success becomes a new str.
PyObject* text_result(vorn::Result<std::string> result) {
    if (!result) return raise_value_error(result.error());
    return py_str(*result);
}

// PyList_SET_ITEM takes the new str's reference. A failure midway drops the list through its Ref,
// and list deallocation accepts the slots still left NULL.
PyObject* list_of_texts(const std::vector<std::string>& texts) {
    Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(texts.size())));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        PyObject* s = py_str(texts[i]);
        if (!s) return nullptr;
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), s);
    }
    return list.release();
}

// Box::get gives null for an object whose box holds no table; the RuntimeError is then set here.
PyProductTable* wrapper_of(PyObject* self) {
    PyProductTable* wrapper = TableBox::get(self);
    if (!wrapper) PyErr_SetString(PyExc_RuntimeError, "ProductTable is not initialised");
    return wrapper;
}

ProductTable* table_of(PyObject* self) {
    PyProductTable* wrapper = wrapper_of(self);
    return wrapper ? &wrapper->table : nullptr;
}

// Builds the exchange-symbol dict of `wrapper` on first use.
PyObject* exchange_symbol_dict(PyProductTable& wrapper) {
    // Built once per object. A failure midway leaves exchange_symbols null, so the next call
    // starts the build again from the beginning.
    if (wrapper.exchange_symbols) return wrapper.exchange_symbols.get();
    Ref outer = Ref::steal(PyDict_New());
    if (!outer) return nullptr;
    const ProductTable& table = wrapper.table;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const MarketInfo& row = table.rows()[i];
        // Only a row that is the unique index hit for its own (exchange, product_symbol) pair is
        // entered. Pairs shared by several rows are left out, so the fast path misses them and
        // falls back to ProductTable::get_exchange_symbol, which gives the answer for them.
        auto hit = vorn::product_table::lookup_unique_index(table.product_symbol_index(), row.exchange,
                                                            row.product_symbol);
        if (!hit.unique() || hit.row != i) continue;
        Ref exchange = Ref::steal(py_str(row.exchange));
        if (!exchange) return nullptr;
        // The inner dict is borrowed from outer; null with no error pending just means this
        // exchange has no dict yet.
        PyObject* inner = PyDict_GetItemWithError(outer.get(), exchange.get());
        if (!inner) {
            if (PyErr_Occurred()) return nullptr;
            Ref fresh = Ref::steal(PyDict_New());
            // outer keeps its own reference to fresh, so inner stays valid after fresh's Ref drops
            // at the end of the block.
            if (!fresh || PyDict_SetItem(outer.get(), exchange.get(), fresh.get()) < 0) return nullptr;
            inner = fresh.get();
        }
        Ref product = Ref::steal(py_str(row.product_symbol));
        Ref symbol = Ref::steal(py_str(row.exchange_symbol));
        if (!product || !symbol || PyDict_SetItem(inner, product.get(), symbol.get()) < 0) return nullptr;
    }
    wrapper.exchange_symbols = std::move(outer);
    return wrapper.exchange_symbols.get();
}

// ---- construction ----

// One row dict as its twelve column values; other keys are checked and
// dropped.
bool row_texts_from_dict(PyObject* dict, RowTexts& out) {
    if (!PyDict_Check(dict)) {
        PyErr_Format(PyExc_TypeError, "argument 'rows': expected a sequence of dict, got %s", Py_TYPE(dict)->tp_name);
        return false;
    }
    PyObject *key, *value;
    Py_ssize_t pos = 0;
    while (PyDict_Next(dict, &pos, &key, &value)) {
        // The message names the type of the offending object: the key's when the key is not a str,
        // otherwise the value's.
        if (!PyUnicode_Check(key) || !PyUnicode_Check(value)) {
            PyErr_Format(PyExc_TypeError, "argument 'rows': expected a dict of str to str, got a %s %s",
                         Py_TYPE(PyUnicode_Check(key) ? value : key)->tp_name, PyUnicode_Check(key) ? "value" : "key");
            return false;
        }
        Py_ssize_t klen = 0;
        const char* k = PyUnicode_AsUTF8AndSize(key, &klen);
        if (!k) return false;
        Py_ssize_t vlen = 0;
        const char* v = PyUnicode_AsUTF8AndSize(value, &vlen);
        if (!v) return false;
        // A key that is no column name is dropped once its type has passed. A known column takes a
        // copy of the value's UTF-8 bytes, including any NUL.
        auto column = vorn::product_table::column_index(std::string_view(k, static_cast<std::size_t>(klen)));
        if (column) out[*column].emplace(v, static_cast<std::size_t>(vlen));
    }
    return true;
}

}  // namespace

// A missing required column raises ValueError naming the first one missing in column order. A
// missing optional column takes its default: "0" for column 10, "1" for column 11 and empty text
// for the others.
std::optional<MarketInfo> market_info_from_map(RowTexts&& texts) {
    // Columns 0..4 are required; the rest have defaults.
    static constexpr std::array<std::string_view, kColumnCount> kDefaults = {"", "", "", "", "", "", "", "", "", "", "0", "1"};
    MarketInfo row;
    for (std::size_t i = 0; i < kColumnCount; ++i) {
        if (!texts[i]) {
            if (i < 5) {
                raise_text(PyExc_ValueError, std::string("missing product table field: ").append(kColumnNames[i]));
                return std::nullopt;
            }
            vorn::product_table::column_at(row, i) = kDefaults[i];
        } else {
            vorn::product_table::column_at(row, i) = std::move(*texts[i]);
        }
    }
    return row;
}

PyObject* market_info_to_map(const MarketInfo& row) {
    Ref dict = Ref::steal(PyDict_New());
    if (!dict) return nullptr;
    // Filled in kSortedColumns order, so the dict's insertion order is the byte order of the
    // column names. PyDict_SetItem takes new references to the borrowed key and to the value.
    for (std::size_t i : kSortedColumns) {
        PyObject* key = column_key(i);
        if (!key) return nullptr;
        Ref value = Ref::steal(py_str(vorn::product_table::column_at(row, i)));
        if (!value || PyDict_SetItem(dict.get(), key, value.get()) < 0) return nullptr;
    }
    return dict.release();
}

const std::string* market_info_field(const MarketInfo& row, std::string_view key) {
    return vorn::product_table::row_value(row, key);
}

std::optional<ProductTable> table_from_rows(PyObject* rows) {
    // A str is refused by name because it passes PySequence_Check. PySequence_Fast then gives a
    // list or tuple whose items stay borrowed from seq.
    if (PyUnicode_Check(rows) || !PySequence_Check(rows)) {
        PyErr_Format(PyExc_TypeError, "argument 'rows': expected a sequence of dict, got %s", Py_TYPE(rows)->tp_name);
        return std::nullopt;
    }
    Ref seq = Ref::steal(PySequence_Fast(rows, "argument 'rows': expected a sequence of dict"));
    if (!seq) return std::nullopt;
    const Py_ssize_t n = PySequence_Fast_GET_SIZE(seq.get());
    // Every dict is converted before any row is built, so a type error in a
    // later row wins over a missing key in an earlier one.
    std::vector<RowTexts> texts(static_cast<std::size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
        if (!row_texts_from_dict(PySequence_Fast_GET_ITEM(seq.get(), i), texts[static_cast<std::size_t>(i)])) {
            return std::nullopt;
        }
    }
    std::vector<MarketInfo> market_rows;
    market_rows.reserve(texts.size());
    // Rows are built in order, so the first row lacking a required column stops construction with
    // its ValueError.
    for (RowTexts& t : texts) {
        auto row = market_info_from_map(std::move(t));
        if (!row) return std::nullopt;
        market_rows.push_back(std::move(*row));
    }
    return ProductTable(std::move(market_rows));
}

namespace {

// Declared ahead because column_values, outside this namespace, needs the column type before its
// definition.
PyTypeObject* column_type();

// Takes exactly one argument, rows, by position or keyword. The table is built in full before the
// object is made, so a bad row leaves no object.
PyObject* table_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"rows", nullptr};
    PyObject* rows = nullptr;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O:ProductTable", const_cast<char**>(kwlist), &rows)) return nullptr;
    auto table = table_from_rows(rows);
    if (!table) return nullptr;
    return TableBox::create(type, PyProductTable(std::move(*table)));
}

// ---- rows, size, indexing ----

PyObject* table_rows(PyObject* self, PyObject*) {
    // Serves both rows() and to_dicts(). Each call builds a new list of new dicts, so changing
    // them never touches the table.
    ProductTable* table = table_of(self);
    if (!table) return nullptr;
    Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(table->size())));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < table->size(); ++i) {
        PyObject* dict = market_info_to_map(table->rows()[i]);
        if (!dict) return nullptr;
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), dict);
    }
    return list.release();
}

// The height property: the same count as len(), as a Python int.
PyObject* table_height(PyObject* self, void*) {
    ProductTable* table = table_of(self);
    if (!table) return nullptr;
    return PyLong_FromSize_t(table->size());
}

// Returns -1 with the RuntimeError set when the object holds no table, as the length slot
// requires.
Py_ssize_t table_len(PyObject* self) {
    ProductTable* table = table_of(self);
    if (!table) return -1;
    return static_cast<Py_ssize_t>(table->size());
}

}  // namespace

// On an empty table the name is not checked, so any key gives an empty ProductColumn; otherwise an
// unknown name is a ValueError. The column owns copies of the values, apart from the table.
PyObject* column_values(const ProductTable& table, std::string_view name) {
    std::vector<std::string> values;
    if (!table.empty()) {
        auto column = vorn::product_table::column_index(name);
        if (!column) return raise_text(PyExc_ValueError, std::string("Key not found: ").append(name));
        values.reserve(table.size());
        for (const MarketInfo& row : table.rows()) values.push_back(vorn::product_table::column_at(row, *column));
    }
    PyTypeObject* type = column_type();
    if (!type) return nullptr;
    return ColumnBox::create(type, std::move(values));
}

namespace {

// A str key selects a column; any other key selects a row.
PyObject* table_subscript(PyObject* self, PyObject* item) {
    ProductTable* table = table_of(self);
    if (!table) return nullptr;
    if (PyUnicode_Check(item)) {
        auto name = text_arg(item, "key");
        if (!name) return nullptr;
        return column_values(*table, *name);
    }
    // Anything but a str goes through __index__. A non-integer, or an int too large for
    // Py_ssize_t, has its error cleared and is reported as TypeError, not IndexError.
    Ref index = Ref::steal(PyNumber_Index(item));
    Py_ssize_t i = -1;
    if (index) i = PyLong_AsSsize_t(index.get());
    if (!index || (i == -1 && PyErr_Occurred())) {
        PyErr_Clear();
        return raise_text(PyExc_TypeError, "ProductTable indices must be integers or strings.");
    }
    const auto height = static_cast<Py_ssize_t>(table->size());
    // Negative indices count from the end: with height 3, -1 becomes 2 and -4 becomes -1, which is
    // out of range.
    if (i < 0) i += height;
    if (i < 0 || i >= height) return raise_text(PyExc_IndexError, "ProductTable index out of range.");
    return market_info_to_map(table->rows()[static_cast<std::size_t>(i)]);
}

// ---- CSV ----

PyObject* table_write_csv(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    ProductTable* table = table_of(self);
    if (!table) return nullptr;
    PyObject* a[1];
    if (!parse_args("write_csv", args, nargs, kwnames, {"path"}, 1, a)) return nullptr;
    // The path is taken through str(), so a pathlib.Path or any other object with a str form is
    // accepted.
    Ref text = Ref::steal(PyObject_Str(a[0]));
    if (!text) return nullptr;
    Py_ssize_t len = 0;
    const char* path = PyUnicode_AsUTF8AndSize(text.get(), &len);
    if (!path) return nullptr;
    auto written = vorn::product_table::write_csv(*table, std::string(path, static_cast<std::size_t>(len)));
    // A failed write becomes RuntimeError with the error's text, unlike the ValueError of the
    // look-ups.
    if (!written) return raise_text(PyExc_RuntimeError, written.error().text());
    Py_RETURN_NONE;
}

// ---- look-ups ----

PyObject* table_get(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    ProductTable* table = table_of(self);
    if (!table) return nullptr;
    PyObject* a[6];
    if (!parse_args("get", args, nargs, kwnames,
                    {"key", "product_symbol", "exchange", "product_type", "exchange_type", "exchange_symbol"}, 1, a))
        return nullptr;
    auto key = text_arg(a[0], "key");
    if (!key) return nullptr;
    // The filter's views point into the argument strs and are valid only for this call.
    ProductFilter filter;
    const char* names[] = {"product_symbol", "exchange", "product_type", "exchange_type", "exchange_symbol"};
    std::optional<std::string_view>* slots[] = {&filter.product_symbol, &filter.exchange, &filter.product_type,
                                                &filter.exchange_type, &filter.exchange_symbol};
    // a[i + 1] skips the key in a[0]; names and slots are parallel, so the i-th filter argument
    // fills the i-th field.
    for (std::size_t i = 0; i < 5; ++i) {
        auto value = optional_text_arg(a[i + 1], names[i]);
        if (!value) return nullptr;
        *slots[i] = *value;
    }
    return text_result(table->get(*key, filter));
}

PyObject* table_get_exchange_symbol(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    // Needs the wrapper, not just the table, because the fast path reads and builds its cached
    // index.
    PyProductTable* wrapper = wrapper_of(self);
    if (!wrapper) return nullptr;
    PyObject* a[2];
    if (!parse_args("get_exchange_symbol", args, nargs, kwnames, {"exchange", "product_symbol"}, 2, a)) return nullptr;
    // Fast path for plain str arguments (a str subclass could redefine
    // equality): the unique pairs as a dict of dicts.
    if (PyUnicode_CheckExact(a[0]) && PyUnicode_CheckExact(a[1])) {
        // A hit returns a new reference to the cached str without building any object. A miss, of
        // the exchange or of the pair, falls through to the general look-up, which gives the
        // answer or error for that pair.
        PyObject* outer = exchange_symbol_dict(*wrapper);
        if (!outer) return nullptr;
        if (PyObject* inner = PyDict_GetItemWithError(outer, a[0])) {
            if (PyObject* symbol = PyDict_GetItemWithError(inner, a[1])) return Py_NewRef(symbol);
        }
        // A probe that failed leaves its exception pending; it is returned here rather than
        // carried into the general look-up.
        if (PyErr_Occurred()) return nullptr;
    }
    auto exchange = text_arg(a[0], "exchange");
    if (!exchange) return nullptr;
    auto product_symbol = text_arg(a[1], "product_symbol");
    if (!product_symbol) return nullptr;
    return text_result(wrapper->table.get_exchange_symbol(*exchange, *product_symbol));
}

PyObject* table_get_product_symbol(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    ProductTable* table = table_of(self);
    if (!table) return nullptr;
    PyObject* a[4];
    if (!parse_args("get_product_symbol", args, nargs, kwnames,
                    {"exchange", "exchange_symbol", "product_type", "exchange_type"}, 2, a))
        return nullptr;
    // exchange and exchange_symbol are required strs. product_type and exchange_type may be
    // omitted or None and are then passed as empty optionals.
    auto exchange = text_arg(a[0], "exchange");
    if (!exchange) return nullptr;
    auto exchange_symbol = text_arg(a[1], "exchange_symbol");
    if (!exchange_symbol) return nullptr;
    auto product_type = optional_text_arg(a[2], "product_type");
    if (!product_type) return nullptr;
    auto exchange_type = optional_text_arg(a[3], "exchange_type");
    if (!exchange_type) return nullptr;
    return text_result(table->get_product_symbol(*exchange, *exchange_symbol, *product_type, *exchange_type));
}

// (exchange, product_symbol=None, exchange_symbol=None)
template <auto Method>
PyObject* table_field_by_either(const char* func, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kwnames) {
    ProductTable* table = table_of(self);
    if (!table) return nullptr;
    PyObject* a[3];
    if (!parse_args(func, args, nargs, kwnames, {"exchange", "product_symbol", "exchange_symbol"}, 1, a)) return nullptr;
    auto exchange = text_arg(a[0], "exchange");
    if (!exchange) return nullptr;
    auto product_symbol = optional_text_arg(a[1], "product_symbol");
    if (!product_symbol) return nullptr;
    auto exchange_symbol = optional_text_arg(a[2], "exchange_symbol");
    if (!exchange_symbol) return nullptr;
    // Calls the given ProductTable member through its pointer; which combinations of the two
    // optional symbols are accepted is up to that member.
    return text_result((table->*Method)(*exchange, *product_symbol, *exchange_symbol));
}

PyObject* table_get_product_type(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return table_field_by_either<&ProductTable::get_product_type>("get_product_type", self, args, nargs, kwnames);
}

PyObject* table_get_exchange_type(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return table_field_by_either<&ProductTable::get_exchange_type>("get_exchange_type", self, args, nargs, kwnames);
}

// (exchange, product_symbol), both required.
template <class F>
PyObject* with_product(const char* func, PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                       F&& f) {
    ProductTable* table = table_of(self);
    if (!table) return nullptr;
    PyObject* a[2];
    if (!parse_args(func, args, nargs, kwnames, {"exchange", "product_symbol"}, 2, a)) return nullptr;
    auto exchange = text_arg(a[0], "exchange");
    if (!exchange) return nullptr;
    auto product_symbol = text_arg(a[1], "product_symbol");
    if (!product_symbol) return nullptr;
    // f gets views into the argument strs, valid only during this call.
    return f(*table, *exchange, *product_symbol);
}

PyObject* table_get_base_currency(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return with_product("get_base_currency", self, args, nargs, kwnames,
                        [](const ProductTable& t, std::string_view e, std::string_view p) {
                            return text_result(t.get_base_currency(e, p));
                        });
}

PyObject* table_get_quote_currency(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return with_product("get_quote_currency", self, args, nargs, kwnames,
                        [](const ProductTable& t, std::string_view e, std::string_view p) {
                            return text_result(t.get_quote_currency(e, p));
                        });
}

PyObject* table_get_trading_details(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return with_product(
        "get_trading_details", self, args, nargs, kwnames,
        [](const ProductTable& t, std::string_view e, std::string_view p) -> PyObject* {
            auto details = t.get_trading_details(e, p);
            if (!details) return raise_value_error(details.error());
            // Keys in byte order of their names.
            const std::pair<const char*, const std::string*> items[] = {
                {"min_notional", &details->min_notional},       {"min_size", &details->min_size},
                {"price_precision", &details->price_precision}, {"size_per_contract", &details->size_per_contract},
                {"size_precision", &details->size_precision},
            };
            // Entries go in the order of items, so the dict's keys come out in that byte order;
            // each value is a new str copied from details.
            Ref dict = Ref::steal(PyDict_New());
            if (!dict) return nullptr;
            for (const auto& [key, value] : items) {
                Ref v = Ref::steal(py_str(*value));
                if (!v || PyDict_SetItemString(dict.get(), key, v.get()) < 0) return nullptr;
            }
            return dict.release();
        });
}

// (exchange, product_type=None, exchange_type=None)
template <auto Method>
PyObject* table_symbols(const char* func, PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    ProductTable* table = table_of(self);
    if (!table) return nullptr;
    PyObject* a[3];
    if (!parse_args(func, args, nargs, kwnames, {"exchange", "product_type", "exchange_type"}, 1, a)) return nullptr;
    auto exchange = text_arg(a[0], "exchange");
    if (!exchange) return nullptr;
    auto product_type = optional_text_arg(a[1], "product_type");
    if (!product_type) return nullptr;
    auto exchange_type = optional_text_arg(a[2], "exchange_type");
    if (!exchange_type) return nullptr;
    // The member's vector becomes a new list of strs; an empty result gives an empty list.
    return list_of_texts((table->*Method)(*exchange, *product_type, *exchange_type));
}

PyObject* table_get_exchange_symbols(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return table_symbols<&ProductTable::get_exchange_symbols>("get_exchange_symbols", self, args, nargs, kwnames);
}

PyObject* table_get_product_symbols(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return table_symbols<&ProductTable::get_product_symbols>("get_product_symbols", self, args, nargs, kwnames);
}

// rows and to_dicts are two names for the same function.
PyMethodDef table_methods[] = {
    {"rows", &table_rows, METH_NOARGS, VORN_DOC("rows", "($self)")},
    {"to_dicts", &table_rows, METH_NOARGS, VORN_DOC("to_dicts", "($self)")},
    VORN_METHOD("write_csv", table_write_csv, ", path"),
    VORN_METHOD("get", table_get,
                ", key, product_symbol=None, exchange=None, product_type=None, exchange_type=None, "
                "exchange_symbol=None"),
    VORN_METHOD("get_exchange_symbol", table_get_exchange_symbol, ", exchange, product_symbol"),
    VORN_METHOD("get_product_symbol", table_get_product_symbol,
                ", exchange, exchange_symbol, product_type=None, exchange_type=None"),
    VORN_METHOD("get_product_type", table_get_product_type,
                ", exchange, product_symbol=None, exchange_symbol=None"),
    VORN_METHOD("get_exchange_type", table_get_exchange_type,
                ", exchange, product_symbol=None, exchange_symbol=None"),
    VORN_METHOD("get_base_currency", table_get_base_currency, ", exchange, product_symbol"),
    VORN_METHOD("get_quote_currency", table_get_quote_currency, ", exchange, product_symbol"),
    VORN_METHOD("get_trading_details", table_get_trading_details, ", exchange, product_symbol"),
    VORN_METHOD("get_exchange_symbols", table_get_exchange_symbols,
                ", exchange, product_type=None, exchange_type=None"),
    VORN_METHOD("get_product_symbols", table_get_product_symbols,
                ", exchange, product_type=None, exchange_type=None"),
    {nullptr, nullptr, 0, nullptr},
};

// height has no setter, so it is read-only from Python.
PyGetSetDef table_getset[] = {
    {"height", &table_height, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyTypeObject* table_type_object() {
    // Made once, on the first call, by the static initialiser, with the mapping slots that give
    // the table len() and [].
    static PyTypeObject* type = new_boxed_type<TableBox>(
        "vorn._native.ProductTable", &table_new, table_methods, VORN_DOC("ProductTable", "(rows)"),
        {{Py_tp_getset, table_getset},
         {Py_mp_length, reinterpret_cast<void*>(&table_len)},
         {Py_mp_subscript, reinterpret_cast<void*>(&table_subscript)}});
    return type;
}

// ---- ProductColumn ----

PyObject* column_to_list(PyObject* self, PyObject*) {
    // A new list is built on every call from the column's copied values.
    std::vector<std::string>* values = ColumnBox::get(self);
    if (!values) return raise_text(PyExc_RuntimeError, "ProductColumn is not initialised");
    return list_of_texts(*values);
}

PyMethodDef column_methods[] = {
    {"to_list", &column_to_list, METH_NOARGS, VORN_DOC("to_list", "($self)")},
    {nullptr, nullptr, 0, nullptr},
};

// Made only by the table (no constructor).
PyTypeObject* column_type() {
    // No constructor is given, so Python code cannot make a ProductColumn; column_values is the
    // one place in this file that creates one.
    static PyTypeObject* type =
        new_boxed_type<ColumnBox>("vorn._native.ProductColumn", nullptr, column_methods, nullptr);
    return type;
}

}  // namespace

PyTypeObject* table_type() { return table_type_object(); }

// PyObject_TypeCheck accepts subclasses too. The pointer refers into the object and is valid only
// while the object lives.
const ProductTable* table_from_py(PyObject* object) {
    PyTypeObject* type = table_type_object();
    if (!type) return nullptr;
    if (!PyObject_TypeCheck(object, type)) {
        PyErr_Format(PyExc_TypeError, "expected ProductTable, got %s", Py_TYPE(object)->tp_name);
        return nullptr;
    }
    return table_of(object);
}

// Each call makes a new object whose exchange-symbol index is not yet built.
PyObject* wrap_table(ProductTable table) {
    PyTypeObject* type = table_type_object();
    if (!type) return nullptr;
    return TableBox::create(type, PyProductTable(std::move(table)));
}

// Each step runs only if the ones before it succeeded.
bool register_module(PyObject* module) {
    // The fetch functions of the product-table fetch follow the two classes.
    return add_type(module, column_type()) && add_type(module, table_type_object()) && register_fetch(module);
}

}  // namespace vorn_native::product_table
