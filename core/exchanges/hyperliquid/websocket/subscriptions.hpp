#pragma once
// Hyperliquid socket messages: the subscription objects of the market and
// user streams with their field checks, the "subscribe"/"unsubscribe"
// message around them, and the resolution of product symbols to coins.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "json/value.hpp"
#include "product_table/product_table.hpp"

namespace vorn::exchanges::hyperliquid::websocket {

// Trimmed; every character of the value as given is a letter, digit, "_" or "-".
Result<std::string> validate_token(std::string_view value, std::string_view label);
Result<std::string> normalize_dex(std::string_view dex);
// "0x" and 40 hexadecimal digits (trimmed), lower-cased.
Result<std::string> normalize_user(std::string_view user);
// A canonical product symbol through the table; anything else unchanged.
Result<std::string> resolve_coin(const product_table::ProductTable* table, std::string_view coin);

Result<json::Value> coin_subscription(std::string_view type, std::string_view coin);
Result<json::Value> user_subscription(std::string_view type, std::string_view user, std::optional<std::string_view> dex);
Result<json::Value> candle_subscription(std::string_view coin, std::string_view interval);
Result<json::Value> l2_book_subscription(std::string_view coin, std::optional<std::uint64_t> n_sig_figs,
                                         std::optional<std::uint64_t> mantissa);
Result<json::Value> all_mids_subscription(std::optional<std::string_view> dex);
// {"method": method, "subscription": subscription}
Result<json::Value> subscription_payload(std::string_view method, json::Value subscription);

}  // namespace vorn::exchanges::hyperliquid::websocket
