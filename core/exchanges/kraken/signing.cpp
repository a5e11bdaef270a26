#include "exchanges/kraken/signing.hpp"

#include <chrono>
#include <limits>
#include <vector>

#include "crypto/crypto.hpp"
#include "encoding/encoding.hpp"
#include "error/text.hpp"
#include "url/url.hpp"

namespace vorn::exchanges::kraken::signing {

std::atomic<std::uint64_t> LAST_NONCE{0};

namespace {

constexpr std::uint64_t kMaxNonce = std::numeric_limits<std::uint64_t>::max();

VornError overflow() { return VornError::runtime("Kraken nonce overflow"); }

// The decoded secret, wiped when it goes.
class Key {
public:
    static Result<Key> decode(std::string_view secret) {
        auto bytes = encoding::base64_decode(secret, encoding::Base64Alphabet::Standard,
                                             encoding::Base64Padding::Required, encoding::Base64Text::Secret);
        if (!bytes) return fail_message(concat("invalid Kraken API secret: ", bytes.error().text()));
        return Key(std::move(*bytes));
    }
    Key(Key&& other) noexcept = default;
    Key(const Key&) = delete;
    ~Key() { crypto::secure_wipe(bytes_); }

    crypto::Bytes bytes() const noexcept { return bytes_; }

private:
    explicit Key(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::vector<std::uint8_t> bytes_;
};

Result<std::string> sign(std::string_view secret, crypto::Bytes message) {
    VORN_TRY(key, Key::decode(secret));
    VORN_TRY(mac, crypto::hmac_sha512(key.bytes(), message));
    return encoding::base64_standard(mac);
}

}  // namespace

Result<std::uint64_t> next_nonce_after(std::atomic<std::uint64_t>& last, std::uint64_t now_ns) {
    std::uint64_t seen = last.load(std::memory_order_acquire);
    for (;;) {
        if (seen == kMaxNonce) return fail(overflow());
        const std::uint64_t candidate = now_ns > seen + 1 ? now_ns : seen + 1;
        if (last.compare_exchange_weak(seen, candidate, std::memory_order_acq_rel, std::memory_order_acquire)) {
            return candidate;
        }
    }
}

Result<std::uint64_t> next_nonce() {
    using namespace std::chrono;
    const auto since = system_clock::now().time_since_epoch();
    if (since.count() < 0) return fail(VornError::runtime("second time provided was later than self"));
    const auto secs = duration_cast<seconds>(since);
    const auto sub = duration_cast<nanoseconds>(since - secs).count();
    const auto whole = static_cast<std::uint64_t>(secs.count());
    if (whole > (kMaxNonce - static_cast<std::uint64_t>(sub)) / 1'000'000'000u) return fail(overflow());
    return next_nonce_after(LAST_NONCE, whole * 1'000'000'000u + static_cast<std::uint64_t>(sub));
}

std::string encode_params(const Params& pairs) {
    std::string text = url::form_encode_pairs(pairs);
    // The form serialiser writes a space as "+" (a literal plus is already %2B).
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '+') {
            out += "%20";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

Result<std::string> spot_signature(std::string_view path, std::string_view nonce, std::string_view post_data,
                                   std::string_view secret) {
    std::string inner;
    inner.reserve(nonce.size() + post_data.size());
    inner.append(nonce).append(post_data);
    const auto digest = crypto::sha256(crypto::as_bytes(inner));
    std::string message;
    message.reserve(path.size() + digest.size());
    message.append(path);
    message.append(reinterpret_cast<const char*>(digest.data()), digest.size());
    return sign(secret, crypto::as_bytes(message));
}

Result<std::string> futures_signature(std::string_view path, std::string_view post_data, std::string_view nonce,
                                      std::string_view secret) {
    constexpr std::string_view kPrefix = "/derivatives";
    if (path.starts_with(kPrefix)) path.remove_prefix(kPrefix.size());
    const std::string text = concat(post_data, nonce, path);
    const auto digest = crypto::sha256(crypto::as_bytes(text));
    return sign(secret, crypto::Bytes(digest.data(), digest.size()));
}

std::string json_value_string(const json::Value& value) {
    if (const std::string* s = value.if_string()) return *s;
    if (const json::Array* items = value.if_array()) {
        std::string out;
        for (std::size_t i = 0; i < items->size(); ++i) {
            if (i) out += ", ";
            out += json_value_string((*items)[i]);
        }
        return out;
    }
    return value.dump();
}

std::optional<std::string> kraken_error_message(const json::Value& document) {
    const json::Object* object = document.if_object();
    if (!object || object->empty()) return std::nullopt;
    if (const json::Value* error = object->find("error")) {
        if (const std::string* s = error->if_string(); s && !s->empty()) return *s;
        if (const json::Array* a = error->if_array(); a && !a->empty()) return json_value_string(*error);
    }
    const json::Value* result = object->find("result");
    const std::string* text = result ? result->if_string() : nullptr;
    if (!text || *text != "error") return std::nullopt;
    if (const json::Value* errors = object->find("errors")) return json_value_string(*errors);
    if (const json::Value* error = object->find("error")) return json_value_string(*error);
    return std::string("Kraken API error");
}

Result<json::Value> validate_response(const http::HttpResponse& response) {
    VORN_TRY_VOID(response.ensure_success());
    VORN_TRY(document, response.json());
    if (auto message = kraken_error_message(document)) {
        return fail(VornError::http_status(std::move(*message), response.header_list(), response.status));
    }
    return document;
}

}  // namespace vorn::exchanges::kraken::signing
