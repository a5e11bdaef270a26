#pragma once
// Signed transactions over the Lighter stream: the checks a transaction
// must pass to travel on the socket (trading and risk types only, signed for
// the socket's own account) and the "jsonapi/sendtx" and
// "jsonapi/sendtxbatch" messages. Nothing is signed or sent here.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::lighter::websocket::trading {

// The parsed transaction when it may travel on the socket of `account`.
// Failures read "Lighter WebSocket: {}".
Result<json::Value> transaction(std::uint64_t tx_type, std::string_view tx_info, std::uint64_t account);

// {"type": "jsonapi/sendtx", "data": {"id", "tx_type", "tx_info" (the object)}}.
Result<json::Value> single(std::string_view id, std::uint64_t tx_type, std::string_view tx_info,
                           std::uint64_t account);

// {"type": "jsonapi/sendtxbatch", "data": {"id", "tx_types", "tx_infos"}}, the
// two lists as JSON texts inside JSON strings; 1 to 15 transactions.
Result<json::Value> batch(std::string_view id, std::span<const std::uint64_t> tx_types,
                          std::span<const std::string> tx_infos, std::uint64_t account);

}  // namespace vorn::exchanges::lighter::websocket::trading
