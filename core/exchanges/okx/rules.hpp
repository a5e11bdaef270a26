#pragma once
// The hand-written rules of the endpoint-table rows (rules.cpp): what the
// rows cannot say about their parameters. Every rule failure is a
// VornError::Message, most of them "OKX: {}" made by `invalid`.

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "error/error.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::okx::schema_requests {

// The VornError::Message "OKX: {}".
VornError invalid(std::string_view text);

namespace validation {
// Every row: the rules keyed by the operation name, on the caller's pairs.
Status validate(std::string_view name, const Params& params);
// Rows with a JSON schema: every pair typed and checked against the schema,
// then the rules of the schema rows.
Status validate_additional(std::string_view name, const Params& params, const json::Value& schema);

Status enumeration(const Params& params, std::string_view name, std::initializer_list<std::string_view> allowed);
Status any(const Params& params, std::initializer_list<std::string_view> names);
Status list_limit(std::string_view value, std::size_t max);
Status positive(const Params& params, std::string_view name);
}  // namespace validation

Status bounded_integer(const Params& params, std::string_view name, std::uint64_t max);

}  // namespace vorn::exchanges::okx::schema_requests
