// Orders, cancellations, leverage and margin; the operation table, the
// assembly of a transaction and the builders' common frame.

#include "exchanges/lighter/trade.hpp"

#include <array>
#include <string>

#include "error/text.hpp"
#include "exchanges/lighter/params.hpp"
#include "http/runtime.hpp"

#include <limits>

namespace vorn::exchanges::lighter::trade {
namespace {

constexpr std::array<TxOperation, 20> kOperations{{
    {"change_api_key_signed", TxKind::ChangeApiKey, 8},
    {"create_sub_account", TxKind::CreateSubAccount, 9},
    {"create_public_pool", TxKind::Pool, 10},
    {"update_public_pool", TxKind::Pool, 11},
    {"transfer_l2_account", TxKind::Transfer, 12},
    {"withdraw_l2", TxKind::Withdrawal, 13},
    {"create_order", TxKind::CreateOrder, 14},
    {"cancel_order", TxKind::CancelOrder, 15},
    {"cancel_all_orders", TxKind::CancelAllOrders, 16},
    {"modify_order", TxKind::ModifyOrder, 17},
    {"mint_shares", TxKind::Pool, 18},
    {"burn_shares", TxKind::Pool, 19},
    {"update_leverage", TxKind::UpdateLeverage, 20},
    {"create_grouped_orders", TxKind::GroupedOrders, 28},
    {"update_margin", TxKind::UpdateMargin, 29},
    {"stake_assets", TxKind::Pool, 35},
    {"unstake_assets", TxKind::Pool, 36},
    {"update_account_config", TxKind::AccountConfig, 41},
    {"update_account_asset_config", TxKind::AssetConfig, 42},
    {"approve_integrator", TxKind::Approval, 45},
}};

constexpr std::string_view kCreateOrderNames[] = {
    "market_index", "product_symbol", "client_order_index", "base_amount", "price", "is_ask", "order_type",
    "time_in_force", "reduce_only", "trigger_price", "order_expiry", "integrator_account_index",
    "integrator_taker_fee", "integrator_maker_fee", "self_trade_behavior_mode", "self_trade_equality_mode",
    "skip_nonce", "nonce", "api_key_index", "price_protection"};
constexpr std::string_view kCancelOrderNames[] = {"market_index", "product_symbol", "order_index", "skip_nonce",
                                                  "nonce", "api_key_index", "price_protection"};
constexpr std::string_view kCancelAllNames[] = {"time_in_force", "timestamp_ms", "cancel_all_market_index",
                                                "skip_nonce", "nonce", "api_key_index", "price_protection"};
constexpr std::string_view kModifyOrderNames[] = {
    "market_index", "product_symbol", "order_index", "base_amount", "price", "trigger_price",
    "integrator_account_index", "integrator_taker_fee", "integrator_maker_fee", "self_trade_behavior_mode",
    "self_trade_equality_mode", "skip_nonce", "nonce", "api_key_index", "price_protection"};
constexpr std::string_view kLeverageNames[] = {"market_index", "product_symbol", "fraction", "margin_mode",
                                               "skip_nonce", "nonce", "api_key_index", "price_protection"};
constexpr std::string_view kMarginNames[] = {"market_index", "product_symbol", "usdc_amount", "direction",
                                             "skip_nonce", "nonce", "api_key_index", "price_protection"};
constexpr std::string_view kTransferNames[] = {"to_account_index", "asset_index", "from_route_type", "to_route_type",
                                               "amount", "usdc_fee", "memo_hex", "skip_nonce", "nonce",
                                               "api_key_index", "price_protection"};
constexpr std::string_view kWithdrawalNames[] = {"asset_index", "route_type", "amount", "nonce", "api_key_index",
                                                 "skip_nonce"};
constexpr std::string_view kApprovalNames[] = {"integrator_account_index", "max_perps_taker_fee",
                                               "max_perps_maker_fee", "max_spot_taker_fee", "max_spot_maker_fee",
                                               "approval_expiry", "l1_signature", "nonce", "api_key_index",
                                               "skip_nonce"};
constexpr std::string_view kAccountConfigNames[] = {"account_trading_mode", "skip_nonce", "nonce", "api_key_index",
                                                    "price_protection"};
constexpr std::string_view kAssetConfigNames[] = {"asset_index", "asset_margin_mode", "skip_nonce", "nonce",
                                                  "api_key_index", "price_protection"};
constexpr std::string_view kSubAccountNames[] = {"nonce", "api_key_index", "skip_nonce", "price_protection"};
constexpr std::string_view kChangeKeyNames[] = {"new_pubkey", "l1_signature", "nonce", "api_key_index", "skip_nonce",
                                                "price_protection"};
constexpr std::string_view kGroupedNames[] = {"grouping_type", "orders", "integrator_account_index",
                                              "integrator_taker_fee", "integrator_maker_fee",
                                              "self_trade_behavior_mode", "self_trade_equality_mode", "skip_nonce",
                                              "nonce", "api_key_index", "price_protection"};

json::Value num(std::int64_t v) { return json::Value::from_i64(v); }
json::Value unum(std::uint64_t v) { return json::Value::from_u64(v); }
__int128 s(std::int64_t v) { return static_cast<__int128>(v); }
__int128 u(std::uint64_t v) { return static_cast<__int128>(v); }

Result<std::uint64_t> optional_u64_or_zero(const LighterParams& p, std::string_view name) {
    VORN_TRY(v, p.optional_u64(name));
    return v.value_or(0);
}

// The integrator and self-trade settings and skip_nonce, read in that order.
Result<Attributes> trading_attributes(const LighterParams& p) {
    VORN_TRY(ia, optional_u64_or_zero(p, "integrator_account_index"));
    VORN_TRY(taker, optional_u64_or_zero(p, "integrator_taker_fee"));
    VORN_TRY(maker, optional_u64_or_zero(p, "integrator_maker_fee"));
    VORN_TRY(skip, optional_u64_or_zero(p, "skip_nonce"));
    VORN_TRY(behavior, optional_u64_or_zero(p, "self_trade_behavior_mode"));
    VORN_TRY(equality, optional_u64_or_zero(p, "self_trade_equality_mode"));
    return signing::attributes(ia, taker, maker, skip, signing::kNoCancelAllMarket, behavior, equality);
}

Result<Attributes> skip_attributes(const LighterParams& p) {
    VORN_TRY(skip, optional_u64_or_zero(p, "skip_nonce"));
    return signing::attributes(0, 0, 0, skip, signing::kNoCancelAllMarket, 0, 0);
}

}  // namespace

std::span<const TxOperation> tx_operations() noexcept { return kOperations; }

const TxOperation* find_tx_operation(std::string_view name) noexcept {
    for (const auto& op : kOperations) {
        if (op.name == name) return &op;
    }
    return nullptr;
}

const TxOperation* find_sign_operation(std::string_view name) noexcept {
    if (name.substr(0, 5) != "sign_") return nullptr;
    return find_tx_operation(name.substr(5));
}

Names allowed_names(const TxOperation& operation) {
    switch (operation.kind) {
        case TxKind::CreateOrder: return kCreateOrderNames;
        case TxKind::CancelOrder: return kCancelOrderNames;
        case TxKind::CancelAllOrders: return kCancelAllNames;
        case TxKind::ModifyOrder: return kModifyOrderNames;
        case TxKind::UpdateLeverage: return kLeverageNames;
        case TxKind::UpdateMargin: return kMarginNames;
        case TxKind::Transfer: return kTransferNames;
        case TxKind::Withdrawal: return kWithdrawalNames;
        case TxKind::Approval: return kApprovalNames;
        case TxKind::AccountConfig: return kAccountConfigNames;
        case TxKind::AssetConfig: return kAssetConfigNames;
        case TxKind::ChangeApiKey: return kChangeKeyNames;
        case TxKind::CreateSubAccount: return kSubAccountNames;
        case TxKind::GroupedOrders: return kGroupedNames;
        case TxKind::Pool: return {};
    }
    return {};
}

UnsignedTx assemble(TxDraft draft, const TxFrame& frame) {
    UnsignedTx tx;
    tx.tx_type = draft.tx_type;
    tx.elements.reserve(6 + draft.fields.size());
    tx.elements.push_back(u(frame.chain_id));
    tx.elements.push_back(u(draft.tx_type));
    tx.elements.push_back(s(frame.nonce));
    tx.elements.push_back(u(frame.expiry_ms));
    tx.elements.push_back(u(frame.account_index));
    tx.elements.push_back(u(frame.api_key_index));
    tx.elements.insert(tx.elements.end(), draft.fields.begin(), draft.fields.end());
    json::Object payload;
    payload.reserve(draft.members.size() + 6);
    payload.push_back(std::string(draft.account_key), unum(frame.account_index));
    payload.push_back("ApiKeyIndex", unum(frame.api_key_index));
    for (std::size_t i = 0; i < draft.members.size(); ++i) {
        payload.push_back(draft.members.key(i), std::move(draft.members.value(i)));
    }
    payload.push_back("ExpiredAt", unum(frame.expiry_ms));
    payload.push_back("Nonce", num(frame.nonce));
    if (draft.l1_after_sig) {
        // The exchange's signer writes "Sig" before "L1Sig"; signing replaces
        // this placeholder in place.
        payload.push_back("Sig", json::Value(std::string()));
        payload.push_back("L1Sig", json::Value(std::move(*draft.l1_after_sig)));
    }
    tx.payload = json::Value(std::move(payload));
    tx.attributes = std::move(draft.attributes);
    return tx;
}

// ---- order rules -----------------------------------------------------------

Status validate_market_index(std::int64_t m) {
    if (m < 0 || m == 255 || m > kMaxMarketIndex) {
        return fail_message("Lighter market_index must be between 0 and 32767 and not 255");
    }
    return {};
}

Result<std::optional<std::int64_t>> optional_i64_range(const Params& params, std::string_view name, std::int64_t min,
                                                       std::int64_t max) {
    VORN_TRY(v, LighterParams(params).optional_i64(name));
    if (v && (*v < min || *v > max)) return fail(params::range_error(name, min, max));
    return v;
}

Result<std::int64_t> required_i64_range(const Params& params, std::string_view name, std::int64_t min,
                                        std::int64_t max) {
    VORN_TRY(v, LighterParams(params).required_i64(name));
    if (v < min || v > max) return fail(params::range_error(name, min, max));
    return v;
}

Status validate_create_order(bool spot, std::int64_t base_amount, std::int64_t order_type, std::int64_t tif,
                             bool reduce_only, std::int64_t trigger, std::int64_t expiry) {
    if (reduce_only && spot) return fail_message("Lighter spot orders cannot be reduce-only");
    if (!reduce_only && base_amount == 0) return fail_message("Lighter base_amount must be positive unless reduce_only is true");
    if (expiry < 0) return fail_message("Lighter order_expiry is outside the valid range");
    const bool no_trigger = trigger == 0;
    const bool no_expiry = expiry == 0;
    bool valid = false;
    switch (order_type) {
        case 0:
            valid = no_trigger && ((tif == 0 && no_expiry) || ((tif == 1 || tif == 2) && !no_expiry));
            break;
        case 1:
            valid = tif == 0 && no_trigger && no_expiry;
            break;
        case 2:
        case 4:
            valid = !spot && tif == 0 && !no_trigger && !no_expiry;
            break;
        case 3:
        case 5:
            valid = !spot && tif >= 0 && tif <= 2 && !no_trigger && !no_expiry;
            break;
        case 6:
            valid = tif == 1 && no_trigger && !no_expiry;
            break;
        default:
            break;
    }
    if (!valid) return fail_message("Lighter order type, time-in-force, trigger price, and expiry combination is invalid");
    return {};
}

Result<std::int64_t> default_order_expiry(std::int64_t order_type, std::int64_t tif) {
    if (order_type == 1 || (order_type == 0 && tif == 0)) return 0;
    VORN_TRY(expiry, signing::order_expiry_ms());
    return static_cast<std::int64_t>(expiry);
}

Status validate_cancel_all(std::int64_t tif, std::int64_t ts, std::uint64_t market) {
    if (market >= 32768) return fail_message("Lighter cancel_all_market_index must be between 0 and 32767");
    constexpr std::string_view kTimestamp = "Lighter cancel-all timestamp does not match time_in_force";
    if (market == signing::kNoCancelAllMarket) {
        if ((tif == 0 || tif == 2) && ts != 0) return fail_message(std::string(kTimestamp));
        if (tif == 1 && ts <= 0) return fail_message(std::string(kTimestamp));
        return {};
    }
    if (tif != 0) return fail_message("Lighter market-specific cancel-all must use immediate time-in-force");
    if (ts != 0) return fail_message(std::string(kTimestamp));
    return {};
}

Result<std::optional<std::int64_t>> validate_nonce(const Params& params) {
    VORN_TRY(nonce, LighterParams(params).optional_i64("nonce"));
    if (nonce && *nonce < 0) return fail_message("Lighter nonce must be non-negative");
    return nonce;
}

// ---- readers ---------------------------------------------------------------

Result<TxDraft> draft_create_order(const LighterClient& client, const Params& params) {
    const LighterParams p(params);
    VORN_TRY(market, client.market_index(params));
    VORN_TRY_VOID(validate_market_index(market));
    VORN_TRY(coi, required_i64_range(params, "client_order_index", 0, kMax48));
    VORN_TRY(base, required_i64_range(params, "base_amount", 0, kMax48));
    VORN_TRY(price, required_i64_range(params, "price", 1, 4294967295));
    VORN_TRY(is_ask, p.required_bool("is_ask"));
    VORN_TRY(order_type, required_i64_range(params, "order_type", 0, 6));
    VORN_TRY(tif, required_i64_range(params, "time_in_force", 0, 2));
    VORN_TRY(given_expiry, p.optional_i64("order_expiry"));
    std::int64_t expiry = 0;
    if (!given_expiry || *given_expiry == -1) {
        VORN_TRY(fallback, default_order_expiry(order_type, tif));
        expiry = fallback;
    } else {
        expiry = *given_expiry;
    }
    VORN_TRY(reduce_only, p.optional_bool("reduce_only"));
    VORN_TRY(trigger, optional_i64_range(params, "trigger_price", 0, 4294967295));
    const bool reduce = reduce_only.value_or(false);
    const std::int64_t trigger_price = trigger.value_or(0);
    VORN_TRY_VOID(validate_create_order(client.is_known_spot_market(market), base, order_type, tif, reduce,
                                        trigger_price, expiry));
    VORN_TRY(attributes, trading_attributes(p));
    TxDraft d;
    d.tx_type = 14;
    d.fields = {s(market), s(coi), s(base), s(price), u(is_ask), s(order_type), s(tif), u(reduce), s(trigger_price),
                s(expiry)};
    d.members.push_back("MarketIndex", num(market));
    d.members.push_back("ClientOrderIndex", num(coi));
    d.members.push_back("BaseAmount", num(base));
    d.members.push_back("Price", num(price));
    d.members.push_back("IsAsk", unum(is_ask));
    d.members.push_back("Type", num(order_type));
    d.members.push_back("TimeInForce", num(tif));
    d.members.push_back("ReduceOnly", unum(reduce));
    d.members.push_back("TriggerPrice", num(trigger_price));
    d.members.push_back("OrderExpiry", num(expiry));
    d.attributes = std::move(attributes);
    return d;
}

Result<TxDraft> draft_cancel_order(const LighterClient& client, const Params& params) {
    VORN_TRY(market, client.market_index(params));
    VORN_TRY_VOID(validate_market_index(market));
    VORN_TRY(index, required_i64_range(params, "order_index", 1, kMax60));
    VORN_TRY(attributes, skip_attributes(LighterParams(params)));
    TxDraft d;
    d.tx_type = 15;
    d.fields = {s(market), s(index)};
    d.members.push_back("MarketIndex", num(market));
    d.members.push_back("Index", num(index));
    d.attributes = std::move(attributes);
    return d;
}

Result<TxDraft> draft_cancel_all_orders(const Params& params) {
    const LighterParams p(params);
    VORN_TRY(tif, required_i64_range(params, "time_in_force", 0, 2));
    VORN_TRY(ts, p.required_i64("timestamp_ms"));
    VORN_TRY(market, p.optional_u64("cancel_all_market_index"));
    const std::uint64_t cancel_market = market.value_or(signing::kNoCancelAllMarket);
    VORN_TRY_VOID(validate_cancel_all(tif, ts, cancel_market));
    VORN_TRY(skip, optional_u64_or_zero(p, "skip_nonce"));
    VORN_TRY(attributes, signing::attributes(0, 0, 0, skip, cancel_market, 0, 0));
    TxDraft d;
    d.tx_type = 16;
    d.fields = {s(tif), s(ts)};
    d.members.push_back("TimeInForce", num(tif));
    d.members.push_back("Time", num(ts));
    d.attributes = std::move(attributes);
    return d;
}

Result<TxDraft> draft_modify_order(const LighterClient& client, const Params& params) {
    VORN_TRY(market, client.market_index(params));
    VORN_TRY_VOID(validate_market_index(market));
    VORN_TRY(index, required_i64_range(params, "order_index", 1, kMax60));
    VORN_TRY(base, required_i64_range(params, "base_amount", 0, kMax48));
    VORN_TRY(price, required_i64_range(params, "price", 1, 4294967295));
    VORN_TRY(trigger, optional_i64_range(params, "trigger_price", 0, 4294967295));
    VORN_TRY(attributes, trading_attributes(LighterParams(params)));
    const std::int64_t trigger_price = trigger.value_or(0);
    TxDraft d;
    d.tx_type = 17;
    d.fields = {s(market), s(index), s(base), s(price), s(trigger_price)};
    d.members.push_back("MarketIndex", num(market));
    d.members.push_back("Index", num(index));
    d.members.push_back("BaseAmount", num(base));
    d.members.push_back("Price", num(price));
    d.members.push_back("TriggerPrice", num(trigger_price));
    d.attributes = std::move(attributes);
    return d;
}

Result<TxDraft> draft_update_leverage(const LighterClient& client, const Params& params) {
    VORN_TRY(market, client.market_index(params));
    VORN_TRY_VOID(client.validate_perps_market_index(market));
    VORN_TRY(fraction, required_i64_range(params, "fraction", 1, 10000));
    VORN_TRY(mode, required_i64_range(params, "margin_mode", 0, 1));
    VORN_TRY(attributes, skip_attributes(LighterParams(params)));
    TxDraft d;
    d.tx_type = 20;
    d.fields = {s(market), s(fraction), s(mode)};
    d.members.push_back("MarketIndex", num(market));
    d.members.push_back("InitialMarginFraction", num(fraction));
    d.members.push_back("MarginMode", num(mode));
    d.attributes = std::move(attributes);
    return d;
}

Result<TxDraft> draft_update_margin(const LighterClient& client, const Params& params) {
    VORN_TRY(market, client.market_index(params));
    VORN_TRY_VOID(client.validate_perps_market_index(market));
    VORN_TRY(amount, LighterParams(params).required_i64("usdc_amount"));
    if (amount == std::numeric_limits<std::int64_t>::min()) {
        return fail_message("Lighter usdc_amount is outside the valid range");
    }
    const std::uint64_t magnitude = static_cast<std::uint64_t>(amount < 0 ? -amount : amount);
    if (magnitude == 0 || magnitude > kMax60) {
        return fail_message("Lighter usdc_amount magnitude must be between 1 and 1152921504606846975");
    }
    VORN_TRY(direction, required_i64_range(params, "direction", 0, 1));
    VORN_TRY(attributes, skip_attributes(LighterParams(params)));
    // The low 32 bits, then the rest shifted arithmetically: the exchange's
    // signer hashes -1 as the high word of a negative amount.
    const auto bits = static_cast<std::uint64_t>(amount);
    TxDraft d;
    d.tx_type = 29;
    d.fields = {s(market), u(bits & 0xFFFFFFFFULL), s(amount >> 32), s(direction)};
    d.members.push_back("MarketIndex", num(market));
    d.members.push_back("USDCAmount", num(amount));
    d.members.push_back("Direction", num(direction));
    d.attributes = std::move(attributes);
    return d;
}

// ---- an operation without its frame sources -------------------------------

Result<UnsignedTx> unsigned_transaction(const LighterClient& client, const TxOperation& operation,
                                        const Params& params, const TxFrame& frame) {
    const LighterParams p(params);
    if (operation.kind == TxKind::Pool) {
        VORN_TRY(fields, pools::pool_fields(operation.name, params));
        VORN_TRY(attributes, skip_attributes(p));
        TxDraft d;
        d.tx_type = fields.tx_type;
        d.fields = std::move(fields.values);
        d.members = std::move(fields.members);
        d.attributes = std::move(attributes);
        return assemble(std::move(d), frame);
    }
    VORN_TRY_VOID(p.ensure_allowed(allowed_names(operation)));
    if (operation.kind != TxKind::Withdrawal && operation.kind != TxKind::Approval) {
        VORN_TRY_VOID(p.optional_bool("price_protection"));
    }
    Result<TxDraft> draft = fail_message("unknown transaction");
    switch (operation.kind) {
        case TxKind::CreateOrder: draft = draft_create_order(client, params); break;
        case TxKind::CancelOrder: draft = draft_cancel_order(client, params); break;
        case TxKind::CancelAllOrders: draft = draft_cancel_all_orders(params); break;
        case TxKind::ModifyOrder: draft = draft_modify_order(client, params); break;
        case TxKind::UpdateLeverage: draft = draft_update_leverage(client, params); break;
        case TxKind::UpdateMargin: draft = draft_update_margin(client, params); break;
        case TxKind::Transfer: draft = draft_transfer(params); break;
        case TxKind::Withdrawal: draft = draft_withdrawal_or_approval(params, false); break;
        case TxKind::Approval: draft = draft_withdrawal_or_approval(params, true); break;
        case TxKind::AccountConfig: draft = draft_account_config(params, false); break;
        case TxKind::AssetConfig: draft = draft_account_config(params, true); break;
        case TxKind::ChangeApiKey: draft = draft_account_admin(params, true); break;
        case TxKind::CreateSubAccount: draft = draft_account_admin(params, false); break;
        case TxKind::GroupedOrders: draft = draft_grouped_orders(client, params); break;
        case TxKind::Pool: break;
    }
    if (!draft) return fail(std::move(draft.error()));
    return assemble(std::move(*draft), frame);
}

boost::asio::awaitable<Result<LighterSignedTransaction>> frame_and_sign(const LighterClient& client, TxDraft draft,
                                                                        const Params& params, std::uint64_t account,
                                                                        std::uint64_t key_index) {
    VORN_CO_TRY(chain, client.signing_chain_id());
    VORN_CO_TRY(given, validate_nonce(params));
    VORN_CO_TRY(nonce, co_await client.next_nonce(given, key_index));
    VORN_CO_TRY(expiry, signing::expiry_ms());
    auto tx = assemble(std::move(draft), TxFrame{chain, nonce, expiry, account, key_index});
    co_return client.sign_tx(tx.tx_type, tx.elements, tx.payload, tx.attributes, key_index);
}

}  // namespace vorn::exchanges::lighter::trade

namespace vorn::exchanges::lighter {

using trade::TxDraft;
using trade::TxFrame;

namespace {

// Steps 1 to 5 shared by orders, leverage and margin: names, price
// protection, the signing key index, the nonce (fetched unless given), the
// expiry. Then the type's reader, and the frame's account and chain id.
template <class Read>
boost::asio::awaitable<Result<LighterSignedTransaction>> order_family(const LighterClient& client,
                                                                      const Params& params, std::string_view operation,
                                                                      Read read) {
    const LighterParams p(params);
    VORN_CO_TRY_VOID(p.ensure_allowed(trade::allowed_names(*trade::find_tx_operation(operation))));
    VORN_CO_TRY_VOID(p.optional_bool("price_protection"));
    VORN_CO_TRY(key_index, client.signing_api_key_index(params));
    VORN_CO_TRY(given, trade::validate_nonce(params));
    VORN_CO_TRY(nonce, co_await client.next_nonce(given, key_index));
    VORN_CO_TRY(expiry, signing::expiry_ms());
    VORN_CO_TRY(draft, read());
    VORN_CO_TRY(account, client.private_account_index());
    VORN_CO_TRY(chain, client.signing_chain_id());
    auto tx = trade::assemble(std::move(draft), TxFrame{chain, nonce, expiry, account, key_index});
    co_return client.sign_tx(tx.tx_type, tx.elements, tx.payload, tx.attributes, key_index);
}

}  // namespace

boost::asio::awaitable<Result<LighterSignedTransaction>> LighterClient::sign_create_order_from_params(
    const Params& params) const {
    co_return co_await order_family(*this, params, "create_order",
                                    [&] { return trade::draft_create_order(*this, params); });
}

boost::asio::awaitable<Result<LighterSignedTransaction>> LighterClient::sign_cancel_order_from_params(
    const Params& params) const {
    co_return co_await order_family(*this, params, "cancel_order",
                                    [&] { return trade::draft_cancel_order(*this, params); });
}

boost::asio::awaitable<Result<LighterSignedTransaction>> LighterClient::sign_cancel_all_orders_from_params(
    const Params& params) const {
    co_return co_await order_family(*this, params, "cancel_all_orders",
                                    [&] { return trade::draft_cancel_all_orders(params); });
}

boost::asio::awaitable<Result<LighterSignedTransaction>> LighterClient::sign_modify_order_from_params(
    const Params& params) const {
    co_return co_await order_family(*this, params, "modify_order",
                                    [&] { return trade::draft_modify_order(*this, params); });
}

boost::asio::awaitable<Result<LighterSignedTransaction>> LighterClient::sign_update_leverage_from_params(
    const Params& params) const {
    co_return co_await order_family(*this, params, "update_leverage",
                                    [&] { return trade::draft_update_leverage(*this, params); });
}

boost::asio::awaitable<Result<LighterSignedTransaction>> LighterClient::sign_update_margin_from_params(
    const Params& params) const {
    co_return co_await order_family(*this, params, "update_margin",
                                    [&] { return trade::draft_update_margin(*this, params); });
}

boost::asio::awaitable<Result<LighterSignedTransaction>> LighterClient::sign_operation(
    const trade::TxOperation& operation, const Params& params) const {
    using trade::TxKind;
    switch (operation.kind) {
        case TxKind::CreateOrder: co_return co_await sign_create_order_from_params(params);
        case TxKind::CancelOrder: co_return co_await sign_cancel_order_from_params(params);
        case TxKind::CancelAllOrders: co_return co_await sign_cancel_all_orders_from_params(params);
        case TxKind::ModifyOrder: co_return co_await sign_modify_order_from_params(params);
        case TxKind::UpdateLeverage: co_return co_await sign_update_leverage_from_params(params);
        case TxKind::UpdateMargin: co_return co_await sign_update_margin_from_params(params);
        case TxKind::Transfer: co_return co_await sign_internal_transfer(params);
        case TxKind::Withdrawal: co_return co_await sign_withdrawal_or_approval(params, false);
        case TxKind::Approval: co_return co_await sign_withdrawal_or_approval(params, true);
        case TxKind::AccountConfig: co_return co_await sign_account_config_from_params(params, false);
        case TxKind::AssetConfig: co_return co_await sign_account_config_from_params(params, true);
        case TxKind::ChangeApiKey: co_return co_await sign_account_admin_from_params(params, true);
        case TxKind::CreateSubAccount: co_return co_await sign_account_admin_from_params(params, false);
        case TxKind::GroupedOrders: co_return co_await sign_grouped_orders_from_params(params);
        case TxKind::Pool: co_return co_await sign_pool_from_params(params, operation.name);
    }
    co_return fail_message("unknown transaction");
}

// ---- signing dispatch ------------------------------------------------------

boost::asio::awaitable<Result<LighterSignedTransaction>> LighterClient::sign_request_params(
    std::string_view method, const Params& params) const {
    const trade::TxOperation* operation = trade::find_sign_operation(method);
    if (!operation) co_return fail_message(fill("unsupported Lighter sign method: {}", method));
    co_return co_await sign_operation(*operation, params);
}

boost::asio::awaitable<Result<LighterSignedTransaction>> LighterClient::sign_request(std::string method,
                                                                                     Params params) const {
    co_return co_await sign_request_params(method, params);
}

namespace {
boost::asio::awaitable<Result<LighterSignedTransaction>> sign_on_copy(LighterClient self, std::string method,
                                                                      Params params) {
    co_return co_await self.sign_request(std::move(method), std::move(params));
}
}  // namespace

Result<LighterSignedTransaction> LighterClient::sign_request_blocking(LighterClient self, std::string method,
                                                                      Params params) {
    const void* affinity = self.affinity();
    return http::block_on(sign_on_copy(std::move(self), std::move(method), std::move(params)), affinity);
}

// ---- submission ------------------------------------------------------------

boost::asio::awaitable<Result<ValidatedResponse>> LighterClient::submit_signed_tx(
    LighterSignedTransaction tx, std::optional<bool> price_protection) const {
    Params form{{"tx_type", std::to_string(tx.tx_type)}, {"tx_info", std::move(tx.tx_info)}};
    params::insert_optional_pair(form, "price_protection", price_protection);
    std::string path = "/api/v1/sendTx";
    co_return co_await post_form(std::move(path), std::move(form));
}

boost::asio::awaitable<Result<ValidatedResponse>> LighterClient::transaction_request(const Entry& entry,
                                                                                     Params params) const {
    VORN_CO_TRY(tx, co_await sign_operation(*entry.op, params));
    VORN_CO_TRY(price_protection, LighterParams(params).optional_bool("price_protection"));
    co_return co_await submit_signed_tx(std::move(tx), price_protection);
}

}  // namespace vorn::exchanges::lighter
