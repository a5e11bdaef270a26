#pragma once
// The body validators of the account family (account.cpp, withdrawals.cpp).
// Each returns the first failure as a VornError::Message.

#include "error/error.hpp"
#include "exchanges/ondo/params.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::ondo::account {

// Each member a JSON text that is not blank: "Ondo body field {} must be a nonempty string".
Status require_string_fields(const json::Value& body, Names names);
Status optional_string_field(const json::Value& body, std::string_view name);
// "Ondo body field {} must be a string", "invalid Ondo {}: {}; expected one of {}".
Status require_enum_field(const json::Value& body, std::string_view name, Names allowed);
// "scopes": an array of "trade" and "transfer".
Status validate_api_key_scopes(const json::Value& body);
// {"id": non-blank text, "wallet": "main" or "margin"} and nothing else.
Status validate_account_wallet_key(const json::Value& body, std::string_view name);

}  // namespace vorn::exchanges::ondo::account
