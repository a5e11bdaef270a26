#pragma once
// Extended's order signing and response check. Every order settles on
// Starknet: its settlement terms are hashed as SNIP-12 (revision 1, Poseidon)
// typed data in the "Perpetuals" domain and signed with the account's Stark
// key (ECDSA on the Stark curve, RFC 6979 nonces), over core/stark.
// build_signed_order turns one order's parameters into the complete LIMIT
// order body with its settlement signature; the exact amounts come from
// decimal.hpp.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "kit/exchange_http_client.hpp"
#include "exchanges/extended/decimal.hpp"
#include "exchanges/extended/params.hpp"
#include "json/value.hpp"
#include "stark/stark.hpp"

namespace vorn::exchanges::extended {

// The SNIP-12 domain of a client's order signatures.
struct ExtendedSigningDomain {
    std::string name = "Perpetuals";
    std::string version = "v0";
    std::string chain_id = "SN_MAIN";  // or "SN_SEPOLIA"
    std::uint32_t revision = 1;
};

// The account's Stark key set, the key texts exactly as the caller gave them.
struct ExtendedSigningCredentials {
    std::string stark_private_key;
    std::string stark_public_key;
    std::uint64_t vault_number = 0;
};

// Extended's answer check: a status outside 2xx fails with its body text;
// a body that is not JSON becomes a JSON string of the whole body.
class ExtendedResponseValidator final : public exchange::ResponseValidator {
public:
    Result<json::Value> validate(const http::HttpResponse& response) const override;
};

namespace signing {

using stark::Felt;
using stark::Signature;

// The type hash of Extended's settlement order ("Order"(position_id, the
// base, quote and fee asset ids and amounts, expiration, salt) with its
// PositionId, AssetId and Timestamp members).
inline constexpr std::string_view kOrderSelector = "0x36da8d51815527cabfaa9c982f564c80fa7429616739306036f1f9b608dd112";
// The revision 1 StarknetDomain type hash.
inline constexpr std::string_view kDomainSelector = "0x1ff2f602e42168014d405a94f75e8a93d640751d71d16311266e140d8b0a210";

struct StarkOrderMessage {
    ExtendedSigningDomain domain;
    std::uint64_t position_id = 0;
    Felt base_asset_id;
    std::int64_t base_amount = 0;  // positive for a buy
    Felt quote_asset_id;
    std::int64_t quote_amount = 0;  // negative for a buy
    Felt fee_asset_id;
    std::uint64_t fee_amount = 0;
    std::uint64_t expiration = 0;  // seconds since 1970
    std::uint64_t salt = 0;        // the order nonce
    Felt public_key;
};

// Poseidon(short string "StarkNet Message", domain hash, public key, order
// hash), the hash the account signs.
Result<Felt> order_message_hash(const StarkOrderMessage& message);
// At most 31 ASCII bytes as a big-endian number: "invalid Starknet short string: {}".
Result<Felt> felt_short_string(std::string_view text);
// A hexadecimal field element: "invalid {label}: {reason}" (the reason never
// quotes the text).
Result<Felt> parse_felt_hex(std::string_view text, std::string_view label);
// The deterministic Stark signature; "Extended message hash is outside the
// Stark signing range" for a hash of 2^251 or more.
Result<Signature> sign_message(const Felt& private_key, const Felt& message_hash);
// 1 .. 2^31 - 1 from the secure random source.
Result<std::uint64_t> random_nonce();
// Whole milliseconds since 1970 by the wall clock.
Result<std::uint64_t> now_ms();

// One market of the exchange's market list, as far as signing needs it.
struct ExtendedL2Config {
    std::string collateral_id;
    std::uint64_t collateral_resolution = 0;
    std::string synthetic_id;
    std::uint64_t synthetic_resolution = 0;
};

struct ExtendedMarket {
    std::string name;
    bool is_rfq = false;
    ExtendedL2Config l2_config;

    // An object with "name", "isRfq" (optional) and "l2Config", or an array
    // holding them in that order; the reason names what is wrong.
    static std::expected<ExtendedMarket, std::string> read(const json::Value& value);
};

struct ExtendedSignedOrder {
    json::Value body;
    Felt message_hash;
    bool is_rfq = false;
};

// The LIMIT order body of the parameters, its settlement signed; reads the
// clock (`clock`, the wall clock unless a test fixes it) and, without a
// "nonce", the random source. Needs no network.
using Clock = Result<std::uint64_t> (*)();
Result<ExtendedSignedOrder> build_signed_order(const ExtendedParams& params, ExtendedMarket market,
                                               const ExtendedSigningCredentials& credentials,
                                               const ExtendedSigningDomain& domain, Clock clock = now_ms);

// Status 200, no headers, {"order": body, "orderHash": hash in hexadecimal}.
exchange::ValidatedResponse signed_order_response(json::Value body, const Felt& message_hash);

// The market of a "market_json" (or "marketJson") parameter: a market record
// or a markets answer; none without one. "invalid market_json: {}",
// "market_json describes {}, not the order market {}".
Result<std::optional<ExtendedMarket>> extract_market_from_param(const ExtendedParams& params, std::string_view market);
// The row of that market in a markets answer ({"data": [...]} or [...]).
// Refuses an answer without it ("Extended market not found: {}"), so that
// an order is never signed for another market's assets.
Result<ExtendedMarket> extract_market_from_response(const json::Value& value, std::string_view market);

}  // namespace signing
}  // namespace vorn::exchanges::extended
