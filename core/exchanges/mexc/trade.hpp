#pragma once
// Helpers the trading operations share.

#include <span>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "exchanges/mexc/client.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::mexc {

// The spot and the contract halves of the trading family.
std::span<const Operation> spot_trade_operations();
std::span<const Operation> contract_trade_operations();
// Plan, stop, trailing and TP/SL orders and whole positions.
std::span<const Operation> conditional_trade_operations();

namespace trade {

// A JSON string's own text; any other value as compact JSON.
std::string value_text(const json::Value& value);
// The key's text when it is a non-empty JSON string, else
// "MEXC Spot batch order at index {} requires string parameter {}".
Result<std::string> required_batch_string(const json::Object& order, std::size_t index, std::string_view key);
// A JSON array's element texts joined by ","; any other text unchanged.
std::string comma_separated(std::string_view text);

}  // namespace trade
}  // namespace vorn::exchanges::mexc
