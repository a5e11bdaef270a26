#pragma once
// The validators of the batch operations (batch.cpp). Every refusal is
// "Kraken: {}" with the text each names, except "missing required
// parameter: {}".

#include <optional>
#include <string_view>

#include "error/error.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::kraken::trading_controls {

// The named parameter's text as a JSON array: "missing required parameter: {}",
// the JSON reader's message, or "expected JSON array".
Result<json::Array> array(const Params& params, std::string_view name);
// None when absent; exactly "true" or "false", else "expected boolean".
Result<std::optional<bool>> parse_bool(const Params& params, std::string_view name);
// One order of a spot batch (AddOrderBatch).
Status validate_batch_order(const json::Value& order);
// One instruction of a futures batch (send, edit or cancel).
Status validate_futures_instruction(const json::Value& instruction);

}  // namespace vorn::exchanges::kraken::trading_controls
