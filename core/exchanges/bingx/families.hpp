#pragma once
// What the BingX operation families give the dispatcher and one another.

#include <span>
#include <string_view>

#include "kit/table/table.hpp"
#include "exchanges/bingx/client.hpp"

namespace vorn::exchanges::bingx {

// The embedded tables, each read once per process:
//   tables/requests_*.json    the request catalogue (38 rows)
//   tables/endpoints_*.json   the endpoint table (56 rows)
const exchange::table::Table& catalog_table();
const exchange::table::Table& endpoint_table();

// The hand-written families, each in its file.
std::span<const BingxOp> market_ops();            // market.cpp
std::span<const BingxOp> wallet_ops();            // transfers.cpp
std::span<const BingxOp> trading_control_ops();   // trading_controls.cpp
std::span<const BingxOp> account_ops();           // account.cpp
std::span<const BingxOp> trade_ops();             // trade.cpp

const BingxClient::Index& public_index();
const BingxClient::Index& private_index();

namespace account {
// recvWindow, when given, an unsigned integer from 1 to 5000.
Status validate_recv_window(const BingxParams& params);
}  // namespace account

// ("timestamp", now in milliseconds).
Status push_timestamp(Params& out);

}  // namespace vorn::exchanges::bingx
