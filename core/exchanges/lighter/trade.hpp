#pragma once
// Lighter transactions: the order rules, the per-type readers that turn an
// operation's parameters into the type's hashed fields and payload members,
// and the assembly of a whole transaction from those and its frame (chain id,
// nonce, expiry, account, API key). The builders of LighterClient read the
// frame from the client, the caller and the exchange, then sign.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "exchanges/lighter/client.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::lighter::trade {

inline constexpr std::int64_t kMaxMarketIndex = 32767;
inline constexpr std::uint64_t kMasterAccountLimit = 140737488355328;  // 2^47
inline constexpr std::uint64_t kMax48 = 281474976710655;               // 2^48 - 1
inline constexpr std::uint64_t kMax60 = 1152921504606846975;           // 2^60 - 1

enum class TxKind : std::uint8_t {
    CreateOrder,
    CancelOrder,
    CancelAllOrders,
    ModifyOrder,
    UpdateLeverage,
    UpdateMargin,
    Transfer,
    Withdrawal,
    Approval,
    AccountConfig,
    AssetConfig,
    ChangeApiKey,
    CreateSubAccount,
    GroupedOrders,
    Pool,
};

// One transaction operation under its trading name ("create_order"); the
// signing dispatch serves it as "sign_" followed by that name.
struct TxOperation {
    std::string_view name;
    TxKind kind;
    std::uint64_t tx_type;
};

// Every transaction operation (the dispatcher registers them with add_ops).
std::span<const TxOperation> tx_operations() noexcept;
// The operation of a trading name, or nullptr.
const TxOperation* find_tx_operation(std::string_view name) noexcept;
// The operation of a signing name ("sign_create_order"), or nullptr.
const TxOperation* find_sign_operation(std::string_view name) noexcept;

// What every transaction shares: element 0 and elements 2 to 5, and the
// payload's account, key, expiry and nonce members.
struct TxFrame {
    std::uint64_t chain_id = 0;
    std::int64_t nonce = 0;
    std::uint64_t expiry_ms = 0;
    std::uint64_t account_index = 0;
    std::uint64_t api_key_index = 0;
};

// The type's own part of a transaction.
struct TxDraft {
    std::uint64_t tx_type = 0;
    Elements fields;                   // hashed after the six common elements
    json::Object members;              // payload members after the account and key
    Attributes attributes;
    std::string_view account_key = "AccountIndex";
    std::optional<std::string> l1_after_sig;  // "L1Sig", placed after "Sig"
};

// A transaction ready to be signed.
struct UnsignedTx {
    std::uint64_t tx_type = 0;
    Elements elements;
    json::Value payload;
    Attributes attributes;
};

// Elements: chain id, type, nonce, expiry, account, key, then the fields.
// Payload: the account key, "ApiKeyIndex", the members, "ExpiredAt",
// "Nonce", then "Sig" and "L1Sig" when the draft has an L1 signature.
UnsignedTx assemble(TxDraft draft, const TxFrame& frame);

// A drafted transaction for `account` and `key_index` framed with the chain id,
// the nonce (fetched unless the caller gave one) and the expiry, in that
// order, then signed.
boost::asio::awaitable<Result<LighterSignedTransaction>> frame_and_sign(const LighterClient& client, TxDraft draft,
                                                                        const Params& params, std::uint64_t account,
                                                                        std::uint64_t key_index);

// The operation's names check and readers, then the assembly with the given
// frame: what the builders sign, without the key, nonce and clock lookups.
Result<UnsignedTx> unsigned_transaction(const LighterClient& client, const TxOperation& operation,
                                        const Params& params, const TxFrame& frame);

// ---- order rules ----
Status validate_market_index(std::int64_t market_index);
Result<std::optional<std::int64_t>> optional_i64_range(const Params& params, std::string_view name, std::int64_t min,
                                                       std::int64_t max);
Result<std::int64_t> required_i64_range(const Params& params, std::string_view name, std::int64_t min,
                                        std::int64_t max);
Status validate_create_order(bool spot, std::int64_t base_amount, std::int64_t order_type, std::int64_t time_in_force,
                             bool reduce_only, std::int64_t trigger_price, std::int64_t order_expiry);
// 0 for market orders and immediate limit orders, else now + 28 days.
Result<std::int64_t> default_order_expiry(std::int64_t order_type, std::int64_t time_in_force);
Status validate_cancel_all(std::int64_t time_in_force, std::int64_t timestamp_ms, std::uint64_t cancel_all_market_index);
// The caller's "nonce": signed, not negative.
Result<std::optional<std::int64_t>> validate_nonce(const Params& params);

// ---- readers of each type (names already checked) ----
Result<TxDraft> draft_create_order(const LighterClient& client, const Params& params);
Result<TxDraft> draft_cancel_order(const LighterClient& client, const Params& params);
Result<TxDraft> draft_cancel_all_orders(const Params& params);
Result<TxDraft> draft_modify_order(const LighterClient& client, const Params& params);
Result<TxDraft> draft_update_leverage(const LighterClient& client, const Params& params);
Result<TxDraft> draft_update_margin(const LighterClient& client, const Params& params);
Result<TxDraft> draft_transfer(const Params& params);
Result<TxDraft> draft_withdrawal_or_approval(const Params& params, bool approval);
Result<TxDraft> draft_account_config(const Params& params, bool asset);
Result<TxDraft> draft_account_admin(const Params& params, bool change_key);
Result<TxDraft> draft_grouped_orders(const LighterClient& client, const Params& params);

// "l1_signature": 65 bytes of a recoverable Ethereum signature in
// hexadecimal, with or without "0x"; the digits after the prefix as given.
Result<std::string> l1_signature_text(const LighterParams& params);

namespace grouped_orders {
// "Lighter grouped orders: {}".
VornError invalid(std::string_view message);
}  // namespace grouped_orders

namespace pools {
struct PoolFields {
    std::uint64_t tx_type = 0;
    Elements values;
    json::Object members;
};
// The action's type and fields, read in table order; "unknown pool action"
// for a name outside the table.
Result<PoolFields> pool_fields(std::string_view action, const Params& params);
}  // namespace pools

// The allowed parameter names of an operation, in order.
Names allowed_names(const TxOperation& operation);

}  // namespace vorn::exchanges::lighter::trade
