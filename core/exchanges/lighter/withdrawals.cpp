// Withdrawals (type 13) and integrator approvals (type 45).

#include "crypto/crypto.hpp"
#include "encoding/encoding.hpp"
#include "exchanges/lighter/trade.hpp"

namespace vorn::exchanges::lighter {

namespace trade {

namespace {

// A 65-byte recoverable Ethereum signature, with or without "0x"; the digits
// after the prefix as given.
Result<std::string> l1_signature(const LighterParams& p) {
    // Only an exact lowercase "0x" prefix is stripped. The digits that follow are kept as given.
    VORN_TRY(text, p.required("l1_signature"));
    if (text.substr(0, 2) == "0x") text.remove_prefix(2);
    auto bytes = encoding::hex_decode(text);
    if (!bytes) return fail_message("invalid L1 signature hex");
    // Empty input decodes to no bytes and gets 0xFF here. No accepted value matches 0xFF, so the
    // size check rejects it without reading back() of an empty vector.
    const std::uint8_t v = bytes->empty() ? 0xFF : bytes->back();
    // The input needs exactly 65 bytes ending in 0, 1, 27 or 28. For example, 130 hex digits
    // ending in "1b" pass, since 0x1b is 27.
    if (bytes->size() != 65 || !(v == 0 || v == 1 || v == 27 || v == 28)) {
        return fail_message("L1 signature must be a recoverable 65-byte Ethereum signature");
    }
    // The text is returned without its prefix, and the caller adds "0x" back.
    return std::string(text);
}

}  // namespace

// fields and members are filled in step, so the order of the calls below is the order the values
// are signed in. The flag picks type 13 or type 45.
Result<TxDraft> draft_withdrawal_or_approval(const Params& params, bool approval) {
    const LighterParams p(params);
    TxDraft d;
    // Each add puts the value in both places: once as a signing field and once as a JSON member
    // under key.
    auto add = [&](std::string_view key, std::uint64_t value) {
        d.fields.push_back(value);
        d.members.push_back(std::string(key), json::Value::from_u64(value));
    };
    if (!approval) {
        d.tx_type = 13;
        d.account_key = "FromAccountIndex";
        VORN_TRY(asset, p.required_u64_range("asset_index", 1, 62));
        add("AssetIndex", asset);
        VORN_TRY(route, p.required_u64_range("route_type", 0, 1));
        add("RouteType", route);
        VORN_TRY(amount, p.required_u64_range("amount", 1, kMax60));
        // The amount is signed as two fields, low 32 bits first and then the high bits, while the
        // JSON keeps the whole value. For example, 4294967301 gives fields 5 then 1.
        d.fields.push_back(amount & 0xFFFFFFFFULL);
        d.fields.push_back(amount >> 32);
        d.members.push_back("Amount", json::Value::from_u64(amount));
    } else {
        // The approval branch leaves account_key as the draft's default; only the withdrawal sets
        // it.
        d.tx_type = 45;
        VORN_TRY(integrator, p.required_u64_range("integrator_account_index", 0, kMaxAccountIndex));
        add("IntegratorAccountIndex", integrator);
        bool any_fee = false;
        constexpr std::pair<std::string_view, std::string_view> kFees[] = {
            {"max_perps_taker_fee", "MaxPerpsTakerFee"},
            {"max_perps_maker_fee", "MaxPerpsMakerFee"},
            {"max_spot_taker_fee", "MaxSpotTakerFee"},
            {"max_spot_maker_fee", "MaxSpotMakerFee"},
        };
        // All four fees are required, each 0 to 1000000, and they are added in this fixed order.
        for (const auto& [name, key] : kFees) {
            VORN_TRY(fee, p.required_u64_range(name, 0, 1000000));
            any_fee = any_fee || fee != 0;
            add(key, fee);
        }
        VORN_TRY(expiry, p.required_u64_range("approval_expiry", 0, kMax48));
        add("ApprovalExpiry", expiry);
        // An expiry of 0 passes only when all four fees are zero. Any non-zero expiry passes
        // whatever the fees.
        if (any_fee && expiry == 0) return fail_message("revocation requires all fees to be zero");
        // The signature is checked only after the fee and expiry fields. nonce must be present,
        // but its value is not used here.
        VORN_TRY(signature, l1_signature(p));
        VORN_TRY_VOID(p.required_u64("nonce"));
        d.l1_after_sig = "0x" + signature;
    }
    // skip_nonce is optional in both branches and defaults to 0.
    VORN_TRY(skip, p.optional_u64("skip_nonce"));
    VORN_TRY(attributes, signing::attributes(0, 0, 0, skip.value_or(0), signing::kNoCancelAllMarket, 0, 0));
    d.attributes = std::move(attributes);
    return d;
}

// The API key change carries the same signature form.
Result<std::string> l1_signature_text(const LighterParams& p) { return l1_signature(p); }

}  // namespace trade

boost::asio::awaitable<Result<LighterSignedTransaction>> LighterClient::sign_withdrawal_or_approval(
    const Params& params, bool approval) const {
    const LighterParams p(params);
    // The operation name is picked by the flag, so each kind checks against its own list of
    // allowed names.
    const auto* operation = trade::find_tx_operation(approval ? "approve_integrator" : "withdraw_l2");
    // Any name outside the operation's list is rejected before drafting.
    VORN_CO_TRY_VOID(p.ensure_allowed(trade::allowed_names(*operation)));
    VORN_CO_TRY(draft, trade::draft_withdrawal_or_approval(params, approval));
    // The account and key index are looked up only after the draft succeeds, so bad parameters
    // fail before these lookups. frame_and_sign then builds and signs the transaction from the
    // draft.
    VORN_CO_TRY(account, private_account_index());
    VORN_CO_TRY(key_index, signing_api_key_index(params));
    co_return co_await trade::frame_and_sign(*this, std::move(draft), params, account, key_index);
}

}  // namespace vorn::exchanges::lighter
