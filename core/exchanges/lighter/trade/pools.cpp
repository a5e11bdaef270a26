// Pool transactions: public pools (create 10, update 11), pool shares (mint
// 18, burn 19) and staking (stake 35, unstake 36), read from one action table.

#include <array>
#include <vector>

#include "exchanges/lighter/trade.hpp"

namespace vorn::exchanges::lighter {

namespace trade::pools {
namespace {

// One required unsigned parameter of a pool action. name is the parameter read from the request,
// key is the JSON member written to the draft, and min and max are inclusive bounds checked in
// pool_fields.
struct PoolField {
    std::string_view name;
    std::string_view key;
    std::uint64_t min;
    std::uint64_t max;
};

// One pool action. The order of fields fixes the order of the signed values and of the JSON
// members that pool_fields produces.
struct PoolAction {
    std::string_view action;
    std::uint64_t tx_type;
    std::vector<PoolField> fields;
};

const std::vector<PoolAction>& actions() {
    // The table is built once, on the first call, as a function-local static. The shared mint,
    // burn and stake pool-index fields start at kMasterAccountLimit, while update_public_pool
    // accepts any public_pool_index from 0.
    static const std::vector<PoolAction> table = [] {
        const PoolField pool_index{"public_pool_index", "PublicPoolIndex", kMasterAccountLimit, kMaxAccountIndex};
        const PoolField staking_index{"staking_pool_index", "StakingPoolIndex", kMasterAccountLimit, kMaxAccountIndex};
        const PoolField shares{"share_amount", "ShareAmount", 1, kMax60};
        return std::vector<PoolAction>{
            {"create_public_pool", 10,
             {{"operator_fee", "OperatorFee", 0, 1000000},
              {"initial_total_shares", "InitialTotalShares", 1, 1000000000000},
              {"min_operator_share_rate", "MinOperatorShareRate", 0, 10000}}},
            {"update_public_pool", 11,
             {{"public_pool_index", "PublicPoolIndex", 0, kMaxAccountIndex},
              {"status", "Status", 0, 1},
              {"operator_fee", "OperatorFee", 0, 1000000},
              {"min_operator_share_rate", "MinOperatorShareRate", 0, 10000}}},
            {"mint_shares", 18, {pool_index, shares}},
            {"burn_shares", 19, {pool_index, shares}},
            {"stake_assets", 35, {staking_index, shares}},
            {"unstake_assets", 36, {staking_index, shares}},
        };
    }();
    return table;
}

}  // namespace

// The action is found by a linear scan. If two entries had the same name, the later one would win,
// because found is overwritten.
Result<PoolFields> pool_fields(std::string_view action, const Params& params) {
    const PoolAction* found = nullptr;
    for (const auto& a : actions()) {
        if (a.action == action) found = &a;
    }
    if (!found) return fail_message("unknown pool action");
    std::vector<std::string_view> allowed;
    for (const auto& f : found->fields) allowed.push_back(f.name);
    // These four names are accepted but are not copied into the output. The signing path reads
    // skip_nonce, nonce and api_key_index from the same params, and price_protection is only
    // type-checked below.
    for (std::string_view extra : {"skip_nonce", "nonce", "api_key_index", "price_protection"}) allowed.push_back(extra);
    const LighterParams p(params);
    // Parameter names are checked against the allowed list before any value is read.
    VORN_TRY_VOID(p.ensure_allowed_with_repeated(allowed, {}));
    VORN_TRY_VOID(p.optional_bool("price_protection"));
    PoolFields out;
    out.tx_type = found->tx_type;
    for (const auto& f : found->fields) {
        VORN_TRY(value, p.required_u64(f.name));
        // A value outside the bounds fails with an error that names the field and both bounds. For
        // example, mint_shares with share_amount 0 fails because its minimum is 1.
        if (value < f.min || value > f.max) return fail(params::range_error_u64(f.name, f.min, f.max));
        out.members.push_back(std::string(f.key), json::Value::from_u64(value));
        out.values.push_back(value);
    }
    return out;
}

}  // namespace trade::pools

// Only create_public_pool (type 10) checks the account: an account index at or above
// kMasterAccountLimit is refused. The key index is resolved before the nonce because next_nonce
// takes it, and skip_nonce only goes into the attributes.
boost::asio::awaitable<Result<LighterSignedTransaction>> LighterClient::sign_pool_from_params(
    const Params& params, std::string_view action) const {
    VORN_CO_TRY(fields, trade::pools::pool_fields(action, params));
    VORN_CO_TRY(skip, LighterParams(params).optional_u64("skip_nonce"));
    VORN_CO_TRY(attributes, signing::attributes(0, 0, 0, skip.value_or(0), signing::kNoCancelAllMarket, 0, 0));
    VORN_CO_TRY(account, private_account_index());
    if (fields.tx_type == 10 && account >= trade::kMasterAccountLimit) {
        co_return fail_message("public pools require a master account");
    }
    VORN_CO_TRY(key_index, signing_api_key_index(params));
    VORN_CO_TRY(chain, signing_chain_id());
    VORN_CO_TRY(given, trade::validate_nonce(params));
    VORN_CO_TRY(nonce, co_await next_nonce(given, key_index));
    VORN_CO_TRY(expiry, signing::expiry_ms());
    trade::TxDraft draft;
    draft.tx_type = fields.tx_type;
    draft.fields = std::move(fields.values);
    draft.members = std::move(fields.members);
    draft.attributes = std::move(attributes);
    auto tx = trade::assemble(std::move(draft), trade::TxFrame{chain, nonce, expiry, account, key_index});
    co_return sign_tx(tx.tx_type, tx.elements, tx.payload, tx.attributes, key_index);
}

}  // namespace vorn::exchanges::lighter
