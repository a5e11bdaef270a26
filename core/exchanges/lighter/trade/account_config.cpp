// Account trading mode (41), asset margin mode (42), API key change (8) and
// sub-account creation (9).

#include <cstring>

#include "crypto/crypto.hpp"
#include "encoding/encoding.hpp"
#include "exchanges/lighter/trade.hpp"

namespace vorn::exchanges::lighter {

namespace trade {

// Type 42 reads an asset index from 1 to 62 and a margin mode of 0 or 1, and type 41 reads only a
// trading mode of 0 or 1. Each value is pushed to the hashed fields and to the payload in the same
// order. "price_protection" is only checked to be a boolean when given, and its value is then
// dropped.
Result<TxDraft> draft_account_config(const Params& params, bool asset) {
    const LighterParams p(params);
    VORN_TRY_VOID(p.optional_bool("price_protection"));
    TxDraft d;
    if (asset) {
        d.tx_type = 42;
        VORN_TRY(index, p.required_u64_range("asset_index", 1, 62));
        VORN_TRY(mode, p.required_u64_range("asset_margin_mode", 0, 1));
        d.fields = {index, mode};
        d.members.push_back("AssetIndex", json::Value::from_u64(index));
        d.members.push_back("AssetMarginMode", json::Value::from_u64(mode));
    } else {
        d.tx_type = 41;
        VORN_TRY(mode, p.required_u64_range("account_trading_mode", 0, 1));
        d.fields = {mode};
        d.members.push_back("AccountTradingMode", json::Value::from_u64(mode));
    }
    // The attributes carry only the optional "skip_nonce". Integrator fees and self-trade modes
    // are left at zero, and the cancel-all market stays at the no-market value.
    VORN_TRY(skip, p.optional_u64("skip_nonce"));
    VORN_TRY(attributes, signing::attributes(0, 0, 0, skip.value_or(0), signing::kNoCancelAllMarket, 0, 0));
    d.attributes = std::move(attributes);
    return d;
}

// Builds type 8 (API key change) or type 9 (sub-account creation). Type 9 reads no fields or
// members of its own, only the shared attributes.
Result<TxDraft> draft_account_admin(const Params& params, bool change_key) {
    const LighterParams p(params);
    VORN_TRY_VOID(p.optional_bool("price_protection"));
    TxDraft d;
    d.tx_type = change_key ? 8 : 9;
    if (change_key) {
        VORN_TRY(text, p.required("new_pubkey"));
        // The prefix is optional, so "0xabcd" and "abcd" decode to the same bytes.
        if (text.substr(0, 2) == "0x") text.remove_prefix(2);
        auto key = encoding::hex_decode(text);
        if (!key) return fail_message("invalid Lighter public key hex");
        constexpr std::uint64_t kGoldilocks = 18446744069414584321ULL;
        // The key must decode to exactly 40 bytes, five 8-byte words. Each word is read
        // little-endian: byte w*8+7 goes in first and ends up most significant, so the bytes 01 00
        // 00 00 00 00 00 00 give the word 1. The loop stops at the first word that is not below
        // the Goldilocks prime 2^64 - 2^32 + 1.
        bool canonical = key->size() == 40;
        std::uint64_t words[5] = {};
        for (std::size_t w = 0; canonical && w < 5; ++w) {
            for (int b = 7; b >= 0; --b) words[w] = words[w] << 8 | (*key)[w * 8 + static_cast<std::size_t>(b)];
            canonical = words[w] < kGoldilocks;
        }
        if (!canonical) return fail_message("Lighter public key must contain five canonical Goldilocks elements");
        VORN_TRY(signature, l1_signature_text(p));
        // For a key change, "nonce" must be present as an unsigned integer. The nonce that gets
        // signed is still taken by the builder through validate_nonce and next_nonce.
        VORN_TRY_VOID(p.required_u64("nonce"));
        // The five words become the hashed fields. The payload gets the raw 40 bytes in standard
        // base64 and the L1 signature with "0x" added back, because l1_signature_text returns the
        // digits without the prefix.
        for (std::uint64_t w : words) d.fields.push_back(w);
        d.members.push_back("PubKey", json::Value(encoding::base64_standard(*key)));
        d.members.push_back("L1Sig", json::Value("0x" + signature));
    }
    VORN_TRY(skip, p.optional_u64("skip_nonce"));
    VORN_TRY(attributes, signing::attributes(0, 0, 0, skip.value_or(0), signing::kNoCancelAllMarket, 0, 0));
    d.attributes = std::move(attributes);
    return d;
}

}  // namespace trade

// The operation is looked up by its trading name, and the caller's parameter names are checked
// against its allowed list before any value is read. After that, frame_and_sign fetches the chain
// id, nonce and expiry.
boost::asio::awaitable<Result<LighterSignedTransaction>> LighterClient::sign_account_config_from_params(
    const Params& params, bool asset) const {
    const LighterParams p(params);
    const auto* operation = trade::find_tx_operation(asset ? "update_account_asset_config" : "update_account_config");
    VORN_CO_TRY_VOID(p.ensure_allowed(trade::allowed_names(*operation)));
    VORN_CO_TRY(draft, trade::draft_account_config(params, asset));
    VORN_CO_TRY(key_index, signing_api_key_index(params));
    VORN_CO_TRY(account, private_account_index());
    co_return co_await trade::frame_and_sign(*this, std::move(draft), params, account, key_index);
}

// This builder frames the transaction inline instead of calling frame_and_sign. The account is
// read before the draft so that sub-account creation is refused early. The frame is then taken in
// this order: the given nonce, the nonce (fetched unless given), the expiry and the chain id.
boost::asio::awaitable<Result<LighterSignedTransaction>> LighterClient::sign_account_admin_from_params(
    const Params& params, bool change_key) const {
    const LighterParams p(params);
    const auto* operation = trade::find_tx_operation(change_key ? "change_api_key_signed" : "create_sub_account");
    VORN_CO_TRY_VOID(p.ensure_allowed(trade::allowed_names(*operation)));
    VORN_CO_TRY_VOID(p.optional_bool("price_protection"));
    VORN_CO_TRY(account, private_account_index());
    // Account indexes from kMasterAccountLimit (2^47) upward are refused here as sub-account
    // creators.
    if (!change_key && account >= trade::kMasterAccountLimit) {
        co_return fail_message("Lighter subaccounts must be created by a master account");
    }
    VORN_CO_TRY(key_index, signing_api_key_index(params));
    VORN_CO_TRY(draft, trade::draft_account_admin(params, change_key));
    VORN_CO_TRY(given, trade::validate_nonce(params));
    VORN_CO_TRY(nonce, co_await next_nonce(given, key_index));
    VORN_CO_TRY(expiry, signing::expiry_ms());
    VORN_CO_TRY(chain, signing_chain_id());
    auto tx = trade::assemble(std::move(draft), trade::TxFrame{chain, nonce, expiry, account, key_index});
    co_return sign_tx(tx.tx_type, tx.elements, tx.payload, tx.attributes, key_index);
}

}  // namespace vorn::exchanges::lighter
