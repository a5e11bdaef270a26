// The operation catalogue: tables/catalog_*.json. Three info queries and the
// actions whose whole object the caller gives as JSON (validator, referral,
// multi-sig and deployment actions), checked for the shape the exchange
// documents, then signed by the client (L1) or posted with the caller's
// signature.

#include "error/text.hpp"
#include "exchanges/hyperliquid/administration.hpp"
#include "exchanges/hyperliquid/client.hpp"
#include "exchanges/hyperliquid/trade.hpp"
#include "kit/input_contracts/input_contracts.hpp"

namespace vorn::exchanges::hyperliquid {

boost::asio::awaitable<Result<ValidatedResponse>> HyperliquidClient::catalog_request(const Entry& entry,
                                                                                     Params pairs) const {
    const exchange::table::Row& row = *entry.row;
    HyperliquidParams p(std::move(pairs));
    const std::string type(row.text("type"));
    if (row.is_public()) {
        const bool user = row.flag("user");
        if (user) {
            VORN_CO_TRY_VOID(p.ensure_allowed({"user"}));
        } else {
            VORN_CO_TRY_VOID(p.ensure_allowed({}));
        }
        json::Object q;
        q.push_back("type", json::Value(type));
        if (user) {
            VORN_CO_TRY(address, p.address("user"));
            q.push_back("user", json::Value(std::move(address)));
        }
        co_return co_await info_payload(json::Value(std::move(q)));
    }
    if (row.flag("testnet_only") && !testnet_) co_return fail(params::invalid("this action is documented for testnet only"));
    const bool user_signed = row.flag("user_signed");
    std::vector<std::string_view> allowed{"action", "nonce", "vaultAddress", "expiresAfter"};
    if (user_signed) allowed.push_back("signature");
    if (row.name == "perp_deploy_disable_dex" || row.name == "convert_to_multi_sig_user_signed") {
        allowed.push_back("confirm");
        if (p.get("confirm") != std::optional<std::string_view>("true")) {
            co_return fail(params::invalid("this irreversible operation requires confirm=true"));
        }
    }
    VORN_CO_TRY_VOID(p.ensure_allowed(std::span<const std::string_view>(allowed)));
    VORN_CO_TRY(text, p.required("action"));
    VORN_CO_TRY(ordered, msgpack::parse_ordered_json(text, "action"));
    json::Value action = ordered.to_json();
    const json::Value& contract = input_contracts::endpoint("hyperliquid", row.name, false);
    if (const json::Value* props = contract.get("properties")) {
        if (const json::Value* schema = props->get("action")) {
            VORN_CO_TRY_VOID(input_contracts::validate(action, *schema, "action"));
        }
    }
    if (!action.is_object()) co_return fail(params::invalid("action must be an object"));
    const json::Value* action_type = action.get("type");
    if (!action_type || !action_type->is_string() || action_type->as_string() != type) {
        co_return fail(params::invalid(fill("action.type must be {}", type)));
    }
    const auto required = row.texts("required_fields");
    VORN_CO_TRY_VOID(deployment::validate_action_shape(action, administration::action_variants(type), required,
                                                       row.text("variant")));
    if (!user_signed) co_return co_await submit_action(std::move(ordered), p);
    VORN_CO_TRY(nonce, p.required_u64("nonce"));
    VORN_CO_TRY_VOID(administration::validate_multisig_nonce(type, action, nonce));
    VORN_CO_TRY(signature, trade::signature_param(p));
    json::Object body;
    body.push_back("action", std::move(action));
    body.push_back("nonce", json::Value::from_u64(nonce));
    body.push_back("signature", std::move(signature));
    if (p.has("vaultAddress")) {
        VORN_CO_TRY(vault, p.address("vaultAddress"));
        body.push_back("vaultAddress", json::Value(std::move(vault)));
    }
    if (p.has("expiresAfter")) {
        VORN_CO_TRY(expires, p.required_u64("expiresAfter"));
        body.push_back("expiresAfter", json::Value::from_u64(expires));
    }
    co_return co_await post_exchange(json::Value(std::move(body)));
}

}  // namespace vorn::exchanges::hyperliquid
