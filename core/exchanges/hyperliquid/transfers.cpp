// Transfers and withdrawals: L1 transfers signed by the client, transfers
// and builder-fee approvals signed by the caller, and the caller-signed
// account actions.

#include <cmath>

#include "decimal/decimal.hpp"
#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/hyperliquid/client.hpp"
#include "exchanges/hyperliquid/trade.hpp"

namespace vorn::exchanges::hyperliquid {
namespace {

OrderedValue u64v(std::uint64_t n) { return OrderedValue::from_u64(n); }

struct Schema {
    std::string_view name;
    std::string_view type;
    std::initializer_list<std::string_view> fields;
    std::string_view nonce_key;
};

const Schema kSchemas[] = {
    {"send_usd_signed", "usdSend", {"destination", "amount"}, "time"},
    {"send_spot_signed", "spotSend", {"destination", "token", "amount"}, "time"},
    {"withdraw_from_bridge_signed", "withdraw3", {"destination", "amount"}, "time"},
    {"send_asset_signed", "sendAsset",
     {"destination", "sourceDex", "destinationDex", "token", "amount", "fromSubAccount"}, "nonce"},
    {"approve_builder_fee_signed", "approveBuilderFee", {"builder", "maxFeeRate"}, "nonce"},
};

bool may_be_empty(std::string_view f) { return f == "sourceDex" || f == "destinationDex" || f == "fromSubAccount"; }
bool is_address_field(std::string_view f) { return f == "destination" || f == "builder" || f == "fromSubAccount"; }

Status percent_rule(std::string_view rate) {
    if (rate.empty() || rate.back() != '%') return fail_message("maxFeeRate must be a percent string");
    rate.remove_suffix(1);
    bool zero = !rate.empty();
    std::size_t zeros = 0, dots = 0;
    for (char c : rate) {
        if (c == '0') {
            ++zeros;
        } else if (c == '.') {
            ++dots;
        } else {
            zero = false;
        }
    }
    zero = zero && zeros >= 1 && dots <= 1;
    if (!zero && !decimal::is_positive_plain_decimal(rate)) {
        return fail_message("maxFeeRate must be a nonnegative percent string");
    }
    return {};
}

json::Value body_of(json::Value action, std::uint64_t nonce, json::Value signature) {
    json::Object body;
    body.push_back("action", std::move(action));
    body.push_back("nonce", json::Value::from_u64(nonce));
    body.push_back("signature", std::move(signature));
    return json::Value(std::move(body));
}

Status send_to_evm_shape(const json::Value& action, std::string_view chain, std::string_view chain_id,
                         std::uint64_t nonce) {
    constexpr std::string_view kShape =
        "sendToEvmWithData requires the documented action fields and matching network, chain ID and nonce";
    static constexpr std::string_view kKeys[] = {"type", "hyperliquidChain", "signatureChainId", "token", "amount",
                                                 "sourceDex", "destinationRecipient", "addressEncoding",
                                                 "destinationChainId", "gasLimit", "data", "nonce"};
    const json::Object& o = action.as_object();
    bool ok = o.size() == 12;
    for (auto k : kKeys) ok = ok && o.contains(k);
    auto text_is = [&](std::string_view k, std::string_view want) {
        const json::Value* v = o.find(k);
        return v && v->is_string() && v->as_string() == want;
    };
    ok = ok && text_is("type", "sendToEvmWithData") && text_is("hyperliquidChain", chain) &&
         text_is("signatureChainId", chain_id);
    const json::Value* n = o.find("nonce");
    ok = ok && n && n->as_u64() == nonce;
    if (!ok) return fail_message(std::string(kShape));
    for (std::string_view k : {"token", "amount", "sourceDex", "destinationRecipient", "addressEncoding"}) {
        const json::Value* v = o.find(k);
        const bool may_empty = k == "sourceDex";
        if (!v->is_string() || (!may_empty && v->as_string().empty())) return fail_message(fill("{} must be a string", k));
    }
    const std::string& encoding = o.find("addressEncoding")->as_string();
    auto chain_no = o.find("destinationChainId")->as_u64();
    auto gas = o.find("gasLimit")->as_u64();
    if ((encoding != "hex" && encoding != "base58") || !chain_no || *chain_no >= 4294967296ULL || !gas) {
        return fail_message("invalid addressEncoding, destinationChainId or gasLimit");
    }
    return {};
}

}  // namespace

// ---- L1 transfers ----

boost::asio::awaitable<Result<ValidatedResponse>> HyperliquidClient::transfer_request(const Entry& entry,
                                                                                      Params pairs) const {
    const std::string_view name = entry.name;
    HyperliquidParams p(std::move(pairs));
    VORN_CO_TRY_VOID(trade::validate_private_params(name, p));
    OrderedMap action;
    if (name == "transfer_vault_usd" || name == "transfer_sub_account_usd") {
        const bool vault = name == "transfer_vault_usd";
        VORN_CO_TRY(usd, p.required_u64("usd"));
        if (usd == 0) co_return fail_message(vault ? "amount must be positive" : "usd must be positive");
        VORN_CO_TRY(target, p.address(vault ? "targetVault" : "subAccountUser"));
        VORN_CO_TRY(deposit, p.required_bool("isDeposit"));
        action = {{"type", OrderedValue(vault ? "vaultTransfer" : "subAccountTransfer")},
                  {vault ? "vaultAddress" : "subAccountUser", OrderedValue(std::move(target))},
                  {"isDeposit", OrderedValue(deposit)},
                  {"usd", u64v(usd)}};
    } else if (name == "transfer_sub_account_spot") {
        VORN_CO_TRY(amount, p.required("amount"));
        auto d = params::parse_decimal(amount);
        if (!d || !std::isfinite(*d) || !(*d > 0)) co_return fail_message("amount must be positive");
        VORN_CO_TRY(user, p.address("subAccountUser"));
        VORN_CO_TRY(deposit, p.required_bool("isDeposit"));
        VORN_CO_TRY(token, p.required("token"));
        action = {{"type", OrderedValue("subAccountSpotTransfer")},
                  {"subAccountUser", OrderedValue(std::move(user))},
                  {"isDeposit", OrderedValue(deposit)},
                  {"token", OrderedValue(token)},
                  {"amount", OrderedValue(amount)}};
    } else if (name == "transfer_hip3_liquidator") {
        VORN_CO_TRY(ntl, p.required_u64("ntl"));
        if (ntl == 0) co_return fail_message("amount must be positive");
        VORN_CO_TRY(dex, p.required("dex"));
        VORN_CO_TRY(deposit, p.required_bool("isDeposit"));
        action = {{"type", OrderedValue("hip3LiquidatorTransfer")},
                  {"dex", OrderedValue(dex)},
                  {"ntl", u64v(ntl)},
                  {"isDeposit", OrderedValue(deposit)}};
    } else if (name == "transfer_between_dexes") {
        const std::string_view source = p.get("sourceDex").value_or("");
        const std::string_view destination = p.get("destinationDex").value_or("");
        if (source == destination) {
            co_return fail_message("Hyperliquid internal transfer requires distinct source and destination DEXes");
        }
        if (!wallet_address_) co_return fail_message("Hyperliquid internal transfer requires wallet address");
        VORN_CO_TRY(token, p.required("token"));
        VORN_CO_TRY(amount, p.positive_decimal("amount"));
        VORN_CO_TRY(nonce, nonces_.next());
        OrderedValue send(OrderedMap{{"type", OrderedValue("agentSendAsset")},
                                     {"destination", OrderedValue(*wallet_address_)},
                                     {"sourceDex", OrderedValue(source)},
                                     {"destinationDex", OrderedValue(destination)},
                                     {"token", OrderedValue(token)},
                                     {"amount", OrderedValue(amount)},
                                     {"fromSubAccount", OrderedValue("")},
                                     {"nonce", u64v(nonce)}});
        json::Object payload;
        payload.push_back("action", send.to_json());
        co_return co_await exchange_payload_at_nonce(json::Value(std::move(payload)), msgpack::encode_msgpack(send),
                                                     nonce);
    } else {
        co_return fail_message(fill("unsupported Hyperliquid private method: {}", name));
    }
    co_return co_await submit_action(OrderedValue(std::move(action)), p);
}

// ---- caller-signed transfers and builder fee ----

boost::asio::awaitable<Result<ValidatedResponse>> HyperliquidClient::transfers_schema_request(const Entry& entry,
                                                                                              Params pairs) const {
    const std::string_view name = entry.name;
    HyperliquidParams p(std::move(pairs));
    if (name == "send_to_evm_with_data_signed") {
        VORN_CO_TRY_VOID(p.ensure_allowed({"action", "nonce", "signature", "signatureChainId"}));
        VORN_CO_TRY(fields, trade::user_signed_fields(p));
        VORN_CO_TRY(text, p.required("action"));
        auto action = json::parse_raw(text);
        if (!action || !action->is_object()) co_return fail_message("action must be a JSON object");
        VORN_CO_TRY_VOID(send_to_evm_shape(*action, chain_name(), fields.signature_chain_id, fields.nonce));
        const json::Value* amount = action->get("amount");
        if (!decimal::is_positive_plain_decimal(amount->as_string())) {
            co_return fail_message("amount must be a positive plain decimal string");
        }
        co_return co_await post_exchange(body_of(std::move(*action), fields.nonce, std::move(fields.signature)));
    }
    const Schema* schema = nullptr;
    for (const auto& s : kSchemas) {
        if (s.name == name) schema = &s;
    }
    if (!schema) co_return fail_message(fill("unsupported Hyperliquid private method: {}", name));
    std::vector<std::string_view> allowed(schema->fields);
    allowed.insert(allowed.end(), {"nonce", "signature", "signatureChainId"});
    VORN_CO_TRY_VOID(p.ensure_allowed(std::span<const std::string_view>(allowed)));
    VORN_CO_TRY(fields, trade::user_signed_fields(p));
    json::Object action;
    action.push_back("type", json::Value(schema->type));
    action.push_back("hyperliquidChain", json::Value(chain_name()));
    action.push_back("signatureChainId", json::Value(fields.signature_chain_id));
    for (auto f : schema->fields) {
        auto value = p.get(f);
        if (!value) co_return fail_message(fill("missing required parameter: {}", f));
        if (value->empty()) {
            if (!may_be_empty(f)) co_return fail_message(fill("{} must not be empty", f));
        } else if (is_address_field(f)) {
            VORN_CO_TRY_VOID(p.address(f));
        }
        action.push_back(std::string(f), json::Value(*value));
    }
    action.push_back(std::string(schema->nonce_key), json::Value::from_u64(fields.nonce));
    if (name == "approve_builder_fee_signed") VORN_CO_TRY_VOID(percent_rule(*p.get("maxFeeRate")));
    if (const json::Value* amount = action.find("amount"); amount && amount->is_string()) {
        if (!decimal::is_positive_plain_decimal(amount->as_string())) {
            co_return fail_message("amount must be a positive plain decimal string");
        }
    }
    co_return co_await post_exchange(body_of(json::Value(std::move(action)), fields.nonce, std::move(fields.signature)));
}

boost::asio::awaitable<Result<ValidatedResponse>> HyperliquidClient::builder_schema_request(const Entry& entry,
                                                                                            Params pairs) const {
    co_return co_await transfers_schema_request(entry, std::move(pairs));
}

// ---- caller-signed account actions ----

boost::asio::awaitable<Result<ValidatedResponse>> HyperliquidClient::user_signed_request(const Entry& entry,
                                                                                         Params pairs) const {
    const std::string_view name = entry.name;
    HyperliquidParams p(std::move(pairs));
    VORN_CO_TRY_VOID(trade::validate_private_params(name, p));
    if (name == "transfer_usdc_spot_perp" || name == "set_user_abstraction") {
        json::Object action;
        std::string amount_or_user;
        bool to_perp = false;
        std::string_view abstraction;
        const bool usdc = name == "transfer_usdc_spot_perp";
        if (usdc) {
            VORN_CO_TRY(amount, p.positive_decimal("amount"));
            VORN_CO_TRY(perp, p.required_bool("toPerp"));
            amount_or_user = std::string(amount);
            to_perp = perp;
        } else {
            VORN_CO_TRY(user, p.address("user"));
            VORN_CO_TRY(mode, p.required_one_of("abstraction", {"disabled", "unifiedAccount", "portfolioMargin"}));
            amount_or_user = std::move(user);
            abstraction = mode;
        }
        VORN_CO_TRY(fields, trade::user_signed_fields(p));
        action.push_back("type", json::Value(usdc ? "usdClassTransfer" : "userSetAbstraction"));
        action.push_back("hyperliquidChain", json::Value(chain_name()));
        action.push_back("signatureChainId", json::Value(fields.signature_chain_id));
        if (usdc) {
            action.push_back("amount", json::Value(std::move(amount_or_user)));
            action.push_back("toPerp", json::Value(to_perp));
        } else {
            action.push_back("user", json::Value(std::move(amount_or_user)));
            action.push_back("abstraction", json::Value(abstraction));
        }
        action.push_back("nonce", json::Value::from_u64(fields.nonce));
        co_return co_await post_exchange(body_of(json::Value(std::move(action)), fields.nonce, std::move(fields.signature)));
    }
    if (name == "borrow_lend_signed") {
        VORN_CO_TRY(text, p.required("action"));
        auto action = json::parse_raw(text);
        if (!action) co_return fail_message(std::move(action.error()));
        const json::Value* type = action->get("type");
        if (!type || !type->is_string() || type->as_string() != "borrowLend") {
            co_return fail_message("action.type must be borrowLend");
        }
        VORN_CO_TRY(nonce, p.required_u64("nonce"));
        VORN_CO_TRY(signature, trade::signature_param(p));
        json::Value body = body_of(std::move(*action), nonce, std::move(signature));
        if (p.has("vaultAddress")) {
            VORN_CO_TRY(vault, p.address("vaultAddress"));
            body.as_object().push_back("vaultAddress", json::Value(std::move(vault)));
        }
        if (p.has("expiresAfter")) {
            VORN_CO_TRY(expires, p.required_u64("expiresAfter"));
            body.as_object().push_back("expiresAfter", json::Value::from_u64(expires));
        }
        co_return co_await post_exchange(std::move(body));
    }
    std::string type;
    if (name == "approve_agent_signed") type = "approveAgent";
    else if (name == "deposit_staking_signed") type = "cDeposit";
    else if (name == "withdraw_staking_signed") type = "cWithdraw";
    else if (name == "delegate_tokens_signed") type = "tokenDelegate";
    else if (name == "set_user_dex_abstraction_signed") type = "userDexAbstraction";
    else co_return fail_message(fill("unsupported Hyperliquid private method: {}", name));
    co_return co_await additional_user_action(std::move(type), std::move(p));
}

}  // namespace vorn::exchanges::hyperliquid
