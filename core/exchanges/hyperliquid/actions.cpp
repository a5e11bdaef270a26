// Action submission: L1 actions signed by the client's key at a nonce, and
// user-signed actions whose signature the caller brings.

#include "error/text.hpp"
#include "exchanges/hyperliquid/client.hpp"
#include "exchanges/hyperliquid/trade.hpp"

namespace vorn::exchanges::hyperliquid {

boost::asio::awaitable<Result<ValidatedResponse>> HyperliquidClient::submit_action(OrderedValue action,
                                                                                   const HyperliquidParams& params,
                                                                                   Expect expect) const {
    std::string bytes = msgpack::encode_msgpack(action);
    json::Object payload;
    payload.push_back("action", action.to_json());
    VORN_CO_TRY(vault, params.optional_address("vaultAddress"));
    if (vault) payload.push_back("vaultAddress", json::Value(std::move(*vault)));
    VORN_CO_TRY(expires, params.optional_u64("expiresAfter"));
    if (expires) payload.push_back("expiresAfter", json::Value::from_u64(*expires));
    VORN_CO_TRY(nonce, params.optional_u64("nonce"));
    if (nonce) {
        nonces_.observe(*nonce);
        co_return co_await exchange_payload_at_nonce(json::Value(std::move(payload)), std::move(bytes), *nonce, expect);
    }
    co_return co_await exchange_payload(json::Value(std::move(payload)), std::move(bytes), expect);
}

boost::asio::awaitable<Result<ValidatedResponse>> HyperliquidClient::exchange_payload(json::Value payload,
                                                                                      std::string action,
                                                                                      Expect expect) const {
    co_return co_await request(HttpMethod::Post, std::string(kExchangePath), json_bytes(payload), std::move(action),
                               true, expect);
}

boost::asio::awaitable<Result<ValidatedResponse>> HyperliquidClient::exchange_payload_at_nonce(
    json::Value payload, std::string action, std::uint64_t nonce, Expect expect) const {
    VORN_CO_TRY(request, build_request(HttpMethod::Post, std::string(kExchangePath), json_bytes(payload), action,
                                       true, nonce));
    VORN_CO_TRY(response, co_await http_.execute(std::move(request)));
    VORN_CO_TRY_VOID(response.ensure_success());
    VORN_CO_TRY(data, response.json());
    co_return check_action_answer(ValidatedResponse{response.status, std::move(response.headers), std::move(data)},
                                  expect);
}

boost::asio::awaitable<Result<ValidatedResponse>> HyperliquidClient::post_exchange(json::Value body) const {
    co_return co_await request(HttpMethod::Post, std::string(kExchangePath), json_bytes(body), std::nullopt, false);
}

boost::asio::awaitable<Result<ValidatedResponse>> HyperliquidClient::additional_user_action(
    std::string type, HyperliquidParams params) const {
    VORN_CO_TRY(fields, trade::user_signed_fields(params));
    json::Object action;
    action.push_back("type", json::Value(type));
    action.push_back("hyperliquidChain", json::Value(chain_name()));
    action.push_back("signatureChainId", json::Value(fields.signature_chain_id));
    action.push_back("nonce", json::Value::from_u64(fields.nonce));
    if (type == "userDexAbstraction") {
        VORN_CO_TRY(user, params.address("user"));
        VORN_CO_TRY(enabled, params.required_bool("enabled"));
        action.push_back("user", json::Value(std::move(user)));
        action.push_back("enabled", json::Value(enabled));
    } else if (type == "approveAgent") {
        VORN_CO_TRY(agent, params.address("agentAddress"));
        action.push_back("agentAddress", json::Value(std::move(agent)));
        if (auto name = params.get("agentName")) action.push_back("agentName", json::Value(*name));
    } else if (type == "tokenDelegate") {
        VORN_CO_TRY(wei, params.required_u64("wei"));
        if (wei == 0) co_return fail_message("wei must be positive");
        VORN_CO_TRY(validator, params.address("validator"));
        VORN_CO_TRY(undelegate, params.required_bool("isUndelegate"));
        action.push_back("wei", json::Value::from_u64(wei));
        action.push_back("validator", json::Value(std::move(validator)));
        action.push_back("isUndelegate", json::Value(undelegate));
    } else {
        VORN_CO_TRY(wei, params.required_u64("wei"));
        if (wei == 0) co_return fail_message("wei must be positive");
        action.push_back("wei", json::Value::from_u64(wei));
    }
    json::Object body;
    body.push_back("action", json::Value(std::move(action)));
    body.push_back("nonce", json::Value::from_u64(fields.nonce));
    body.push_back("signature", std::move(fields.signature));
    co_return co_await post_exchange(json::Value(std::move(body)));
}

}  // namespace vorn::exchanges::hyperliquid
