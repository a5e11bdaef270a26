#pragma once
// Endpoint tables: an exchange's operations as data. Each file under
// core/exchanges/<exchange>/tables/ is a JSON array of rows, one per
// operation, in one format for every exchange:
//
//   {"name": "get_order",                 operation name, unique in the table
//    "method": "GET",                     GET POST PUT DELETE PATCH
//    "path": "/api/v3/order",             (both optional in a table of socket operations)
//    "auth": "signed",                    public | signed | key (API key only); default signed
//    "host": "spot",                      which of the client's base URLs; default ""
//    "body": "form",                      query | form | json; default by method (see Options)
//    "fields": [                          the parameters, in order
//      {"name": "symbol",                 the caller's name
//       "wire": "symbol",                 the name sent; default name
//       "kind": "str",                    one of the kinds below; default str
//       "required": true,                 default false
//       "choices": ["A", "B"],            allowed values (of an array field: allowed elements); default any
//       "schema": {...},                  JSON-Schema fragment for the schema engine; optional
//       "location": "query"}],            where the value travels, in the exchange's words; optional
//    "accepts": ["product_symbol"],       names accepted beyond the fields; optional
//    "groups": [                          rules over several accepted names; optional
//      {"rule": "at_least_one",           at_least_one | exactly_one | at_most_one of the names given
//       "names": ["orderId", "clientId"], two or more accepted names
//       "text": "..."}],                  the exchange's message when the rule fails
//    ...}                                 anything else is the exchange's own (Row::source)
//
// Kinds, one spelling each (the schema engine decodes a field by its kind):
//
//   str        any text
//   int        a signed 64-bit integer
//   uint       an unsigned 64-bit integer
//   decimal    a positive plain decimal
//   number     a positive plain decimal or zero, as a JSON number
//   bool       true or false
//   json       any JSON text
//   array      a JSON array
//   object     a JSON object
//
// and the kinds of one exchange, whose own code reads them:
//
//   address    Hyperliquid: an account address, 0x and 40 hexadecimal digits
//   coin       Hyperliquid: a product symbol, sent as the exchange's coin name
//   oid        Hyperliquid: an order id, an unsigned integer or a 0x client order id
//   token_id   Hyperliquid: a token id, 0x and 32 hexadecimal digits
//   raw        Hyperliquid: a text sent as given, blank included
//   true_flag  Hyperliquid: a boolean sent only when true
//   base64json Backpack: base64 of a JSON text
//
// A field of any other kind is a defect of the table. Enumerations are
// "choices" and either/one-of rules are "groups": row data, checked by the
// table engine's rules step with the exchange's texts (engine.hpp).
//
// A table is parsed once per process, on first use; rows and their texts
// live as long as the process. Malformed rows are defects of the build: the
// first use stops the process naming the file and row (a test loads every
// exchange's tables, so a bad file never ships).

#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kit/table/embedded.hpp"
#include "kit/schema/schema.hpp"
#include "http/message.hpp"
#include "json/value.hpp"

namespace vorn::exchange::table {

enum class Auth : std::uint8_t { Public, Signed, Key };
enum class Body : std::uint8_t { Query, Form, Json };

struct Field {
    std::string_view name;
    std::string_view wire;
    std::string_view kind;
    bool required = false;
    std::vector<std::string_view> choices;  // empty: any value
    const json::Value* schema = nullptr;    // null: none
    std::string_view location;              // empty: not given
    // The same parameter for the schema engine (its name is the wire name).
    ::vorn::exchanges::schema::Field spec;
};

// How many of a group's names a call may give ("given": a pair of that
// name, blank or not).
enum class GroupRule : std::uint8_t { AtLeastOne, ExactlyOne, AtMostOne };

struct Group {
    GroupRule rule = GroupRule::AtLeastOne;
    std::vector<std::string_view> names;
    std::string_view text;  // the exchange's message, as it reads
};

struct Row {
    std::string_view name;
    std::string_view path;
    std::string_view host;
    std::string_view file;  // the table file the row came from
    http::HttpMethod method = http::HttpMethod::Get;
    Auth auth = Auth::Signed;
    Body body = Body::Query;
    std::vector<Field> fields;
    std::vector<std::string_view> accepts;  // every accepted name: the fields', then "accepts"
    std::vector<Group> groups;
    const json::Value* source = nullptr;    // the row object itself

    bool is_public() const noexcept { return auth == Auth::Public; }
    bool is_signed() const noexcept { return auth == Auth::Signed; }
    const Field* field(std::string_view name) const noexcept;
    bool accepts_name(std::string_view name) const noexcept;

    // The exchange's own members of the row: a text ("" when absent), a flag
    // (false when absent), a list of texts (empty when absent).
    std::string_view text(std::string_view key) const noexcept;
    bool flag(std::string_view key) const noexcept;
    std::vector<std::string_view> texts(std::string_view key) const;
};

struct Options {
    // The body of rows without "body": GET and DELETE always send a query.
    Body write_body = Body::Json;
    // A table of socket operations (methods of an exchange's order-entry
    // socket, say): its rows need no HTTP method or path. A row that gives
    // them is read as usual.
    bool socket = false;
};

class Table {
public:
    // Reads the texts in order. Rows keep text order, then row order.
    Table(std::span<const EmbeddedText> texts, Options options = {});
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    std::span<const Row> rows() const noexcept { return rows_; }
    std::size_t size() const noexcept { return rows_.size(); }
    // The first row of that name (byte for byte), or nullptr.
    const Row* find(std::string_view name) const noexcept;
    // The same, and only when its public flag is `is_public`.
    const Row* find(std::string_view name, bool is_public) const noexcept;

private:
    std::vector<json::Value> documents_;
    std::vector<Row> rows_;
    std::unordered_map<std::string_view, std::uint32_t> index_;
};

// The table of every file of `exchange` whose name starts with `prefix`,
// built on the first call with these arguments and kept for the process.
// The call takes a lock: keep the reference (a function-local static).
const Table& exchange_table(std::string_view exchange, std::string_view prefix = {}, Options options = {});

}  // namespace vorn::exchange::table
