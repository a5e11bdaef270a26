// The internal transfer between two Lighter accounts (type 12).

#include "crypto/crypto.hpp"
#include "encoding/encoding.hpp"
#include "exchanges/lighter/trade.hpp"

namespace vorn::exchanges::lighter {

namespace trade {

// Every field is range-checked and read in a fixed order. The memo defaults to 64 hex zeros, which
// decode to the 32 bytes required, so leaving out memo_hex still passes the length check.
Result<TxDraft> draft_transfer(const Params& params) {
    const LighterParams p(params);
    VORN_TRY(to, p.required_u64_range("to_account_index", 0, kMaxAccountIndex));
    VORN_TRY(asset, p.required_u64_range("asset_index", 1, 62));
    VORN_TRY(from_route, p.required_u64_range("from_route_type", 0, 1));
    VORN_TRY(to_route, p.required_u64_range("to_route_type", 0, 1));
    VORN_TRY(amount, p.required_u64_range("amount", 1, kMax60));
    VORN_TRY(fee, p.optional_u64_range("usdc_fee", 0, kMax60));
    const std::string zeros(64, '0');
    auto memo = encoding::hex_decode(p.get("memo_hex").value_or(zeros));
    // A string that does not decode and a decoded memo of the wrong length fail with the same
    // message. For example, 62 hex characters give 31 bytes and are refused.
    if (!memo || memo->size() != 32) return fail_message("memo_hex must contain exactly 32 bytes");
    VORN_TRY_VOID(p.optional_bool("price_protection"));
    VORN_TRY(skip, p.optional_u64("skip_nonce"));
    VORN_TRY(attributes, signing::attributes(0, 0, 0, skip.value_or(0), signing::kNoCancelAllMarket, 0, 0));
    const std::uint64_t usdc_fee = fee.value_or(0);
    TxDraft d;
    d.tx_type = 12;
    d.account_key = "FromAccountIndex";
    // amount and usdc_fee each become two values, the low 32 bits and then the bits above. For
    // example, amount 4294967301 (2^32 + 5) gives 5 and 1. The JSON members below keep the whole
    // numbers.
    d.fields = {to, asset, from_route, to_route, amount & 0xFFFFFFFFULL, amount >> 32, usdc_fee & 0xFFFFFFFFULL,
                usdc_fee >> 32};
    d.members.push_back("ToAccountIndex", json::Value::from_u64(to));
    d.members.push_back("AssetIndex", json::Value::from_u64(asset));
    d.members.push_back("FromRouteType", json::Value::from_u64(from_route));
    d.members.push_back("ToRouteType", json::Value::from_u64(to_route));
    d.members.push_back("Amount", json::Value::from_u64(amount));
    d.members.push_back("USDCFee", json::Value::from_u64(usdc_fee));
    json::Array bytes;
    bytes.reserve(32);
    for (std::uint8_t b : *memo) bytes.push_back(json::Value::from_u64(b));
    d.members.push_back("Memo", json::Value(std::move(bytes)));
    d.l1_after_sig = std::string();
    d.attributes = std::move(attributes);
    return d;
}

}  // namespace trade

// Parameter names are checked against the transfer_l2_account operation before drafting.
// frame_and_sign then adds the nonce, chain and expiry and signs the draft with the account and
// key index resolved here.
boost::asio::awaitable<Result<LighterSignedTransaction>> LighterClient::sign_internal_transfer(
    const Params& params) const {
    const LighterParams p(params);
    VORN_CO_TRY_VOID(p.ensure_allowed(trade::allowed_names(*trade::find_tx_operation("transfer_l2_account"))));
    VORN_CO_TRY(draft, trade::draft_transfer(params));
    VORN_CO_TRY(account, private_account_index());
    VORN_CO_TRY(key_index, signing_api_key_index(params));
    co_return co_await trade::frame_and_sign(*this, std::move(draft), params, account, key_index);
}

}  // namespace vorn::exchanges::lighter
