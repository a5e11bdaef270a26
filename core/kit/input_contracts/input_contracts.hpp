#pragma once
// Input contracts: for every exchange operation, a small JSON-Schema-like
// description of the parameters it accepts, with extension keywords for what
// matters on an exchange (positive quantities, relative prices, percentages,
// non-empty stop-loss objects, forbidden keys). The whole catalogue is one
// JSON text compiled into the library and parsed once, on first use.
//
// These checks only accept or refuse; they never change a parameter. A
// parameter or operation without a contract passes. Refusals are
// VornError::Message texts that name the parameter with no separator, e.g.
// "qty must be a positive plain decimal string".

#include <compare>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::input_contracts {

// The parsed catalogue: "version", "exchanges" (exchange -> operation ->
// contract), "definitions" and "websocket" (exchange -> socket operation ->
// contract). Built once; read-only afterwards.
const json::Value& CATALOG();

// Checks every (name, value) pair against the contract of that exchange and
// operation, in the caller's order; the first failure is returned.
Status pairs(std::string_view exchange, std::string_view operation, const Params& params);

// Checks one named value against the operation's REST contract and returns it
// as text. A node with "x-zero-when" is checked without "x-positive", because
// a single value cannot see the other parameters.
Result<std::string> input(std::string_view exchange, std::string_view operation, std::string_view name,
                          std::string value);
Result<std::string> input(std::string_view exchange, std::string_view operation, std::string_view name,
                          std::string_view value);
inline Result<std::string> input(std::string_view exchange, std::string_view operation, std::string_view name,
                                 const char* value) {
    return input(exchange, operation, name, std::string_view(value));
}

// The contract of an operation from the "websocket" section (flag set) or the
// "exchanges" section, or JSON null when there is none.
const json::Value& endpoint(std::string_view exchange, std::string_view operation, bool websocket);

// The node itself, or the definition its "$ref" names (JSON null when there is
// no such definition). One level deep.
const json::Value& resolve(const json::Value& node);

// The recursive checker: a JSON null value or node accepts.
Status validate(const json::Value& value, const json::Value& node, std::string_view name);

// Compares two decimal texts digit by digit, never through binary floating
// point: "1.10" == "1.1", "-0" == "0", "007" == "7", "-2" < "-1.5".
std::strong_ordering decimal_order(std::string_view a, std::string_view b) noexcept;

// The whole text is a relative price: "+", "-" or "#", digits, optionally "."
// and digits, optionally "%".
bool relative_price(std::string_view text);

// The node's "x-zero-when" holds for the request's parameters (an object of
// name -> value): an object whose every member lists the accepted values of
// that parameter, or an array of such objects of which any one holds.
bool allows_zero(const json::Value& node, const json::Value& params);

}  // namespace vorn::exchanges::input_contracts
