#include "exchanges/backpack/signing.hpp"

#include <algorithm>

#include "encoding/encoding.hpp"
#include "error/text.hpp"
#include "url/url.hpp"

namespace vorn::exchanges::backpack::signing {

Result<crypto::Ed25519Key> decode_signing_key(std::string_view secret) {
    auto seed = encoding::base64_decode(secret, encoding::Base64Alphabet::Standard, encoding::Base64Padding::Required,
                                        encoding::Base64Text::Secret);
    if (!seed) return fail_message(fill("invalid Backpack API secret: {}", seed.error().text()));
    if (seed->size() != 32) {
        const std::size_t size = seed->size();
        crypto::secure_wipe(*seed);
        return fail_message(fill("Backpack API secret must decode to 32 bytes, got {}", std::to_string(size)));
    }
    auto key = crypto::Ed25519Key::from_seed(*seed);
    crypto::secure_wipe(*seed);
    return key;
}

std::string encode_params(const Params& pairs) { return url::form_encode_pairs(pairs); }

std::string signature_message(std::string_view instruction, const Groups& groups, std::string_view timestamp,
                              std::uint64_t window) {
    std::string out;
    if (groups.empty()) {
        out = concat("instruction=", instruction);
    } else {
        Params sorted;
        for (std::size_t g = 0; g < groups.size(); ++g) {
            sorted = groups[g];
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            if (g) out.push_back('&');
            out += "instruction=";
            out += instruction;
            if (!sorted.empty()) {
                out.push_back('&');
                out += encode_params(sorted);
            }
        }
    }
    out += "&timestamp=";
    out += timestamp;
    out += "&window=";
    out += std::to_string(window);
    return out;
}

Result<std::string> signature_header(const crypto::Ed25519Key& key, std::string_view instruction,
                                     const Groups& groups, std::string_view timestamp, std::uint64_t window) {
    VORN_TRY(signature, key.sign(signature_message(instruction, groups, timestamp, window)));
    return encoding::base64_standard(signature);
}

Result<json::Value> ResponseCheck::validate(const http::HttpResponse& response) const {
    if (auto ok = response.ensure_success(); !ok) {
        auto data = json::parse(response.body);
        if (!data) return fail(std::move(ok.error()));
        return fail(VornError::http_status_with_data(http::utf8_lossy(response.body), response.header_list(),
                                                     std::move(*data), response.status));
    }
    if (auto data = response.json()) return std::move(*data);
    VORN_TRY(text, response.text());
    return json::Value(std::move(text));
}

}  // namespace vorn::exchanges::backpack::signing
