#include "exchanges/arcus/client.hpp"

#include "error/text.hpp"
#include "exchanges/arcus/signing.hpp"
#include "text/text.hpp"
#include "url/url.hpp"

namespace vorn::exchanges::arcus {

Result<ArcusClient> ArcusClient::create(std::optional<std::string> api_key, std::optional<std::string> api_secret,
                                        std::optional<std::string> address, std::uint8_t account_index,
                                        bool testnet, std::chrono::nanoseconds timeout) {
    if (account_index > 9) return fail_message("Arcus account_index must be 0\u20139");
    std::optional<crypto::Ed25519Key> key;
    if (api_secret) {
        VORN_TRY(made, signing::signing_key(*api_secret));
        const std::string public_hex = signing::public_key_hex(made);
        if (api_key && text::ascii_lower(*api_key) != public_hex) {
            return fail_message("Arcus API key does not match signing key");
        }
        api_key = public_hex;
        key = std::move(made);
    }
    std::optional<std::string> wallet;
    if (address) {
        std::string folded = text::ascii_lower(*address);
        if (!params::is_address(folded)) return fail_message("invalid Arcus wallet address");
        wallet = std::move(folded);
    }
    VORN_TRY(http, http::AsyncHttpClient::create(timeout));
    return ArcusClient(std::string(testnet ? kTestnetUrl : kMainnetUrl), std::move(api_key), std::move(key),
                       std::move(wallet), account_index, std::move(http));
}

Result<ArcusClient> ArcusClient::public_client(std::chrono::nanoseconds timeout) {
    return create(std::nullopt, std::nullopt, std::nullopt, 0, false, timeout);
}

Result<ArcusClient> ArcusClient::with_base_url(ArcusClient client, std::string base_url) {
    auto parsed = url::parse(base_url);
    if (!parsed) return fail_message("invalid Arcus base URL");
    if (parsed->scheme != "http" && parsed->scheme != "https") {
        return fail_message("Arcus base URL must use HTTP(S)");
    }
    client.base_url_ = std::move(base_url);
    return client;
}

Task<ValidatedResponse> ArcusClient::execute(http::HttpRequest request) const {
    VORN_CO_TRY(response, co_await http_.execute(std::move(request)));
    VORN_CO_TRY_VOID(response.ensure_success());
    // An error object inside a 2xx answer is data: the venue reports its
    // refusals with error statuses.
    VORN_CO_TRY(data, response.json());
    co_return ValidatedResponse{response.status, std::move(response.headers), std::move(data)};
}

Status ArcusClient::sign_into(http::HttpRequest& request, std::uint64_t ts, std::string_view message) const {
    VORN_TRY(signature, signing::sign_hex(*key_, message));
    request.set_header("X-API-Key", signing::public_key_hex(*key_));
    request.set_header("X-Timestamp", std::to_string(ts));
    request.set_header("X-Signature", std::move(signature));
    return {};
}

}  // namespace vorn::exchanges::arcus
