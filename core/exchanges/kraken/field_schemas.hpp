#pragma once
// The field-schema catalogue (tables/field_schemas_*.json): 35 private
// operations whose fields carry a location (path, query, body, body_field,
// header) and a JSON-Schema fragment. A row's "signing" member picks the
// scheme: "spot" (JSON body with its nonce), "futures", or "header" (the
// funding and affiliate endpoints of the spot host, signed through the
// API-Key, API-Sign, API-Nonce and API-OTP headers).

#include <string_view>

#include "error/error.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::kraken::field_schemas {

// The schema engine's check, neither unknown members nor blank texts refused.
Status validate(const json::Value& value, const json::Value& schema, std::string_view name);
// The cross-field rules of particular operations over the reshaped values
// the caller gave (field name -> value, in field order).
Status validate_endpoint(std::string_view operation, const json::Object& values);
// A header-mode query value as pairs: texts as they are, numbers and
// booleans as JSON, a list of texts as "['a', 'b']", an object member by
// member under "name[key]", null as nothing.
Status nested_query(std::string_view name, const json::Value& value, Params& pairs);

}  // namespace vorn::exchanges::kraken::field_schemas
