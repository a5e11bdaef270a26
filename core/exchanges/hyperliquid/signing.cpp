/*
 * Produces the signature Hyperliquid takes for an exchange action, plus related text encodings.
 * hyperliquid_signature decodes an optional vault address and hashes the action bytes with the
 * nonce, vault and optional expiry into a connection id. It places that id in an Agent struct
 * whose source hash selects mainnet or testnet, then signs the struct's EIP-712 digest under a
 * fixed Exchange domain. The domain separator and both Agent prefixes are function-local statics,
 * built once on first use. python_value renders JSON as Python-literal text, which encode_query
 * sorts and form-encodes into a query.
 */
#include "exchanges/hyperliquid/signing.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "crypto/crypto.hpp"
#include "encoding/encoding.hpp"
#include "error/text.hpp"
#include "ethereum/eip712.hpp"
#include "ethereum/ethereum.hpp"

namespace vorn::exchanges::hyperliquid::signing {
namespace {

using Hash = ethereum::Hash32;

// The "Exchange" domain: version "1", chain id 1337, a zero verifying contract.
const Hash& domain_separator() {
    static const Hash separator = [] {
        const std::array<std::uint8_t, 20> zero{};
        return ethereum::eip712_domain_separator("Exchange", "1", 1337, zero);
    }();
    return separator;
}

// The first half of the Agent struct: its type hash and the source letter's hash.
const std::array<std::uint8_t, 64>& agent_prefix(bool testnet) {
    // EIP-712 encodes a string field as its keccak hash, so the prefix is the type hash followed
    // by the hash of the one-letter source; only connectionId changes per signature.
    static const auto make = [](std::string_view source) {
        std::array<std::uint8_t, 64> out{};
        const Hash type_hash = ethereum::keccak_text("Agent(string source,bytes32 connectionId)");
        const Hash source_hash = ethereum::keccak_text(source);
        std::memcpy(out.data(), type_hash.data(), 32);
        std::memcpy(out.data() + 32, source_hash.data(), 32);
        return out;
    };
    static const std::array<std::uint8_t, 64> mainnet = make("a");
    static const std::array<std::uint8_t, 64> testnet_prefix = make("b");
    return testnet ? testnet_prefix : mainnet;
}

void put_be64(std::string& out, std::uint64_t v) {
    // Big-endian, most significant byte first: 1 becomes seven zero bytes and then 0x01.
    for (int i = 7; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::string hex_word(const std::array<std::uint8_t, 32>& w) {
    std::string out = "0x";
    out += encoding::hex_lower(w);
    return out;
}

std::string python_inner(const json::Value& v) {
    // Strings nested in arrays and objects get single quotes, while a top-level string from
    // python_value stays bare.
    if (v.is_string()) return "'" + v.as_string() + "'";
    return python_value(v);
}

void form_encode(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (unsigned char c : text) {
        // Letters, digits and * - . _ pass through, a space becomes '+', and every other byte
        // becomes %XX in upper-case hex; e.g. "a b/c" gives "a+b%2Fc".
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
            c == '.' || c == '_') {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
}

}  // namespace

json::Value HyperliquidSignature::to_json() const {
    json::Object o;
    o.reserve(3);
    o.push_back("r", json::Value(r));
    o.push_back("s", json::Value(s));
    o.push_back("v", json::Value::from_u64(v));
    return json::Value(std::move(o));
}

Result<PrivateKey> parse_private_key(std::string_view text) {
    // Only a lower-case 0x prefix is stripped. Once decoding succeeds, the buffer is wiped on both
    // the wrong-length path and the success path.
    if (text.size() > 1 && text.substr(0, 2) == "0x") text.remove_prefix(2);
    auto bytes = encoding::hex_decode(text, encoding::HexText::Secret);
    if (!bytes) return fail_message("invalid Hyperliquid private key: " + bytes.error().text());
    if (bytes->size() != 32) {
        const std::size_t n = bytes->size();
        crypto::secure_wipe(*bytes);
        return fail_message(fill("Hyperliquid private key must contain 32 bytes, got {}", std::to_string(n)));
    }
    PrivateKey key;
    std::memcpy(key.data(), bytes->data(), 32);
    crypto::secure_wipe(*bytes);
    return key;
}

std::array<std::uint8_t, 32> connection_id(std::string_view action, std::uint64_t nonce,
                                           std::span<const std::uint8_t> vault,
                                           std::optional<std::uint64_t> expires_after) {
    std::string input;
    // The layout is the action bytes, the nonce as 8 big-endian bytes, then 0x00 with no vault or
    // 0x01 plus the vault bytes. Only with an expiry come a further 0x00 and the expiry as 8
    // big-endian bytes.
    input.reserve(action.size() + 8 + 21 + 9);
    input.append(action);
    put_be64(input, nonce);
    if (vault.empty()) {
        input.push_back('\0');
    } else {
        input.push_back('\x01');
        input.append(reinterpret_cast<const char*>(vault.data()), vault.size());
    }
    if (expires_after) {
        input.push_back('\0');
        put_be64(input, *expires_after);
    }
    return ethereum::keccak256(crypto::as_bytes(input));
}

Result<HyperliquidSignature> hyperliquid_signature(std::string_view action, std::uint64_t nonce,
                                                   std::optional<std::string_view> vault_address,
                                                   std::optional<std::uint64_t> expires_after, bool testnet,
                                                   const PrivateKey& private_key) {
    std::vector<std::uint8_t> vault;
    if (vault_address) {
        std::string_view text = *vault_address;
        if (text.size() > 1 && text.substr(0, 2) == "0x") text.remove_prefix(2);
        auto bytes = encoding::hex_decode(text);
        if (!bytes) return fail_message("invalid Hyperliquid vault address: " + bytes.error().text());
        // The decoded vault must be exactly 20 bytes, matching the size connection_id reserves
        // for.
        if (bytes->size() != 20) {
            return fail_message(
                fill("Hyperliquid vault address must contain 20 bytes, got {}", std::to_string(bytes->size())));
        }
        vault = std::move(*bytes);
    }
    const auto id = connection_id(action, nonce, vault, expires_after);
    // The 96-byte Agent encoding is the cached 64-byte prefix followed by the connection id. Its
    // keccak hash is the struct hash that eip712_digest combines with the domain separator.
    std::uint8_t message[96];
    std::memcpy(message, agent_prefix(testnet).data(), 64);
    std::memcpy(message + 64, id.data(), 32);
    const Hash digest = ethereum::eip712_digest(domain_separator(), ethereum::keccak256(message));
    VORN_TRY(sig, ethereum::recoverable_sign(digest, private_key));
    // r and s become 0x-prefixed lower-case hex words, and v is the recovery id plus 27, so
    // recovery id 0 gives 27.
    return HyperliquidSignature{hex_word(sig.r), hex_word(sig.s), static_cast<std::uint8_t>(sig.recovery_id + 27)};
}

std::string python_value(const json::Value& value) {
    // Numbers keep their stored text and containers use ", " and ": " separators with keys in
    // stored order, e.g. {"a":[true,null,"x"]} gives {'a': [True, None, 'x']}.
    switch (value.type()) {
    case json::Type::Null: return "None";
    case json::Type::Bool: return value.as_bool() ? "True" : "False";
    case json::Type::Number: return value.number_text();
    case json::Type::String: return value.as_string();
    case json::Type::Array: {
        std::string out = "[";
        bool first = true;
        for (const auto& v : value.as_array()) {
            if (!first) out += ", ";
            first = false;
            out += python_inner(v);
        }
        out += "]";
        return out;
    }
    case json::Type::Object: {
        std::string out = "{";
        const auto& o = value.as_object();
        for (std::size_t i = 0; i < o.size(); ++i) {
            if (i) out += ", ";
            out += "'" + o.key(i) + "': " + python_inner(o.value(i));
        }
        out += "}";
        return out;
    }
    }
    return {};
}

std::string encode_query(const json::Object& object) {
    std::vector<std::pair<std::string_view, std::string>> pairs;
    for (std::size_t i = 0; i < object.size(); ++i) {
        // Null fields are left out entirely instead of being rendered as None.
        if (object.value(i).is_null()) continue;
        pairs.emplace_back(object.key(i), python_value(object.value(i)));
    }
    // The stable sort by key bytes keeps duplicate keys in their object order, e.g. {"b":1,"a":"x
    // y"} gives "a=x+y&b=1".
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out;
    for (const auto& [name, value] : pairs) {
        if (!out.empty()) out.push_back('&');
        form_encode(out, name);
        out.push_back('=');
        form_encode(out, value);
    }
    return out;
}

}  // namespace vorn::exchanges::hyperliquid::signing
