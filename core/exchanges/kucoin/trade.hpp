#pragma once
// The spot and futures order pieces shared by the single-order, batch and
// classic operations.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "exchanges/kucoin/client.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::kucoin::trade {

// The fixed side, type and path of an order operation.
enum class Side : std::uint8_t { None, Buy, Sell };
enum class Type : std::uint8_t { None, Limit, Market };
enum class Path : std::uint8_t { Orders, Sync, Test };

constexpr std::optional<std::string_view> side_text(Side s) {
    if (s == Side::Buy) return "buy";
    if (s == Side::Sell) return "sell";
    return std::nullopt;
}
constexpr std::optional<std::string_view> type_text(Type t) {
    if (t == Type::Limit) return "limit";
    if (t == Type::Market) return "market";
    return std::nullopt;
}
constexpr std::string_view spot_path(Path p) {
    if (p == Path::Sync) return "/api/v1/hf/orders/sync";
    if (p == Path::Test) return "/api/v1/hf/orders/test";
    return "/api/v1/hf/orders";
}

inline constexpr std::string_view kSpotTextFields[] = {"size",   "funds",  "price",       "clientOid",  "stp",
                                                       "tags",   "remark", "timeInForce", "visibleSize"};
inline constexpr std::string_view kSpotIntegerFields[] = {"cancelAfter", "allowMaxTimeWindow", "clientTimestamp"};
inline constexpr std::string_view kSpotBooleanFields[] = {"postOnly", "hidden", "iceberg"};
inline constexpr std::string_view kSpotOrderNames[] = {
    "product_symbol", "symbol", "side",        "type",     "size",     "funds",       "price",
    "clientOid",      "stp",    "tags",        "remark",   "timeInForce", "visibleSize", "cancelAfter",
    "allowMaxTimeWindow", "clientTimestamp", "postOnly", "hidden", "iceberg"};

// One spot order's checks, in KuCoin's order; the fixed side and type
// replace the caller's.
Status validate_spot_order(const Params& params, std::optional<std::string_view> side,
                           std::optional<std::string_view> type, bool post_only);
// The checked body: text, integer and boolean fields, "symbol", "side",
// "type", and "postOnly" for a post-only operation.
Result<json::Value> spot_order_body(const KucoinClient& client, const Params& params,
                                    std::optional<std::string_view> side, std::optional<std::string_view> type,
                                    bool post_only);
// The DCP symbol list as one comma-joined text.
Result<std::string> dcp_symbols(std::string_view text);

// One futures order's checks.
Status validate_futures_order(const Params& params, std::optional<std::string_view> side,
                              std::optional<std::string_view> type, bool post_only, bool close_order);

// The batch operations (batch.cpp) and the futures operations (futures.cpp).
std::span<const KucoinOp> spot_batch_ops();
std::span<const KucoinOp> futures_ops();

}  // namespace vorn::exchanges::kucoin::trade
