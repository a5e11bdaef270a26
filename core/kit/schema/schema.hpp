#pragma once
// The request-schema engine: turns caller parameter texts into the JSON values
// an exchange expects, field by field. A text is decoded by its kind, reshaped
// to the field's JSON-Schema fragment (decimal texts become JSON numbers where
// the schema says "number"), checked against that fragment, and assembled
// into the request object. Every refusal is a VornError::Message "{name}: {reason}".
//
// The engine keeps no state; every function is pure and re-entrant.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error/error.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::schema {

// The VornError::Message "{name}: {reason}".
VornError invalid(std::string_view name, std::string_view reason);

// One parameter of an embedded catalogue.
struct Field {
    std::string name;
    std::string kind = "string";
    bool required = false;
    json::Value schema;  // null when the catalogue gives none
    std::string location;

    // Reads a field from its catalogue object: the name from the first of
    // "wire", "name", "key" that is present (it must be a text, else
    // "field name is required"); the kind from the first of "kind", "type"
    // that is present, when a text; "required" when a boolean; "schema" as
    // given; "location" when a text. Other members are ignored.
    static Result<Field> read(const json::Value& object);
    // Reads every element of a JSON array of field objects.
    static Result<std::vector<Field>> read_list(const json::Value& array);

    // Decodes the text by the effective kind ("decimal" when the schema says
    // "format": "decimal", else the schema's "type" when a text, else the
    // field's kind); with a schema the value is then reshaped and checked.
    Result<json::Value> encode(std::string_view raw) const;
};

// Decodes one parameter text by its declared kind:
//   "b" "bool" "boolean"                      exactly "true" or "false"
//   "i" "int" "long" "int64" "integer"        signed 64-bit decimal integer
//   "uint"                                    unsigned 64-bit decimal integer
//   "d" "decimal" "positive"                  positive plain decimal, kept as text
//   "number"                                  positive plain decimal or plain zero, as a JSON number
//   "json"                                    any JSON text
//   "...[]", "array..." (5 or more chars)     JSON text holding an array
//   "object"                                  JSON text holding an object
//   anything else                             the text unchanged
Result<json::Value> decode(std::string_view name, std::string_view raw, std::string_view kind);
// A second name of decode.
Result<json::Value> encode(std::string_view name, std::string_view raw, std::string_view kind);

// Rebuilds a value to the schema, depth first: where the schema's "type" is
// "number" the value's text becomes a JSON number (one leading "-" allowed
// with "x-signed"); objects and arrays are rebuilt member by member.
Result<json::Value> encode_shape(json::Value value, const json::Value& schema, std::string_view name);

// Checks a value against the input contract of the schema, then against the
// JSON-Schema subset allOf, oneOf, type, enum, minimum/exclusiveMinimum/
// maximum, minItems/maxItems/items, required/properties/additionalProperties,
// minLength/maxLength, pattern and format "uuid".
//   reject_unknown_fields: object members must be declared in "properties".
//   reject_empty_strings:  blank texts are refused unless "x-allow-empty".
Status validate_with(const json::Value& value, const json::Value& schema, std::string_view name,
                     bool reject_unknown_fields, bool reject_empty_strings);
Status validate(const json::Value& value, const json::Value& schema, std::string_view name);

// Builds the request object from the caller's pairs: every name must be a
// field, appear once, be non-blank when required and encode by its field;
// every required field must be given. Members follow the parameter order.
Result<json::Value> request(const std::vector<Field>& fields, const Params& params);
// The same object with its members in field-list order.
Result<json::Value> request_in_schema_order(const std::vector<Field>& fields, const Params& params);

// application/x-www-form-urlencoded text of the pairs, in order, joined by
// "&". With keep_brackets the names keep literal "[" and "]".
std::string form(const Params& pairs, bool keep_brackets);

// A positive plain decimal or a plain zero.
bool plain(std::string_view text) noexcept;

}  // namespace vorn::exchanges::schema
