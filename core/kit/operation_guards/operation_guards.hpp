#pragma once
// Guards of irreversible and bulk operations. Before such an operation runs
// the caller must say so explicitly: "confirm=true" for the irreversible ones,
// and for the bulk ones either a selector (a symbol or order identifiers) or
// "all_symbols=true", never both. The flags are the library's own parameters:
// they are taken out of the list and never reach an exchange.

#include <string_view>

#include "error/error.hpp"

namespace vorn::exchanges::operation_guards {

// The VornError::Message "{subject}: {reason}".
VornError invalid(std::string_view subject, std::string_view reason);

// Reads and removes a flag: absent is false; one pair with exactly "true" or
// "false" gives that value; anything else fails with
// "{flag}: must be a single boolean" and leaves the list unchanged.
Result<bool> take_flag(Params& params, std::string_view flag);

// Applies the guards the operation carries and returns the list without the
// guard flags. Operations without a guard get their list back unchanged.
Result<Params> validate(std::string_view exchange, std::string_view operation, Params params);

}  // namespace vorn::exchanges::operation_guards
