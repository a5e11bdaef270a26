// The spot client: construction, the router's five GET operations with their
// checks, the signed-quote assembly and its submission.

#include "exchanges/arcus/spot.hpp"

#include <algorithm>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "text/text.hpp"
#include "url/url.hpp"

namespace vorn::exchanges::arcus::spot {

namespace {

// Parses as u64 and narrows; anything unparseable or above 65535 gives nothing.
std::optional<std::uint16_t> u16(std::string_view text) {
    auto n = exchange::parse_u64(text);
    if (!n || *n > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(*n);
}

// The largest u128 in decimal; validate_positive_atoms compares by length first, then as text,
// which orders equal-length digit strings numerically.
constexpr std::string_view kU128Max = "340282366920938463463374607431768211455";

}  // namespace

// Requires "0x" plus exactly 2 * bytes hex digits: 20 bytes means 42 characters, 32 means 66, 65
// means 132.
Status validate_hex(std::string_view text, std::size_t bytes) {
    if (text.size() != 2 * bytes + 2 || !text.starts_with("0x") || !params::all_hex(text.substr(2))) {
        return fail_message(fill("Arcus spot expected a {}-byte 0x-prefixed hex value", std::to_string(bytes)));
    }
    return {};
}

Status validate_address(std::string_view text) { return validate_hex(text, 20); }

// An empty allowed list rejects every parameter; the first unknown name in map order is reported.
Status ensure_allowed(const ParamMap& map, std::initializer_list<std::string_view> allowed) {
    for (const auto& [k, v] : map) {
        if (std::find(allowed.begin(), allowed.end(), k) == allowed.end()) {
            return fail_message(fill("unknown Arcus spot parameter: {}", k));
        }
    }
    return {};
}

// Same rule as params::required, missing or empty fails, with the spot wording.
Result<std::string> required(const ParamMap& map, std::string_view name) {
    const std::string* v = params::find(map, name);
    if (!v || v->empty()) return fail_message(fill("Arcus spot {} is required", name));
    return *v;
}

// Only a plain positive integer that fits 128 bits passes: no sign, point or leading zero, so "0"
// and "007" both fail. A 39-digit value passes only if it is not above kU128Max.
Status validate_positive_atoms(std::string_view text) {
    const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || text[0] == '0' || text.size() > kU128Max.size() ||
        (text.size() == kU128Max.size() && text > kU128Max)) {
        return fail_message("Arcus spot sellAmount must be a positive integer in token atoms");
    }
    return {};
}

// Only domain.chainId against the client's chain and primaryType are checked; the rest of the
// typed data is not examined.
Status validate_typed_data(const json::Value& typed_data, std::uint64_t chain_id) {
    const auto* domain = typed_data.get("domain");
    const auto* chain = domain && domain->is_object() ? domain->get("chainId") : nullptr;
    const auto* primary = typed_data.get("primaryType");
    if (!chain || !chain->is_number() || chain->as_u64() != chain_id || !primary || !primary->is_string() ||
        primary->as_string() != "PermitWitnessTransferFrom") {
        return fail_message("Arcus spot typedData must match the selected network and PermitWitnessTransferFrom");
    }
    return {};
}

// The testnet flag picks router URL, RPC URL and chain id together, so all three belong to one
// network; creating the HTTP client is the only failure point.
Result<ArcusSpotClient> ArcusSpotClient::create(std::optional<std::string> api_key, bool testnet,
                                                std::chrono::nanoseconds timeout) {
    VORN_TRY(http, http::AsyncHttpClient::create(timeout));
    return ArcusSpotClient(std::string(testnet ? kTestnetRouter : kMainnetRouter),
                           std::string(testnet ? kTestnetRpc : kMainnetRpc), std::move(api_key), std::move(http),
                           testnet ? kTestnetChainId : kMainnetChainId);
}

// The URL is parsed before trimming; then trailing slashes and trailing /v1 segments are removed
// so paths such as /v1/quote can be appended. A base ending in "/v1/" ends with neither
// afterwards.
Result<ArcusSpotClient> ArcusSpotClient::with_base_url(ArcusSpotClient client, std::string_view url) {
    auto parsed = url::parse(url);
    if (!parsed) return fail_message("invalid Arcus spot router URL");
    if (parsed->scheme != "http" && parsed->scheme != "https") {
        return fail_message("Arcus spot router URL must use HTTP(S)");
    }
    while (url.ends_with('/')) url.remove_suffix(1);
    while (url.ends_with("/v1")) url.remove_suffix(3);
    client.base_url_ = std::string(url);
    return client;
}

// Unlike the router URL, this one also needs a non-empty host and is stored exactly as given.
Result<ArcusSpotClient> ArcusSpotClient::with_rpc_url(ArcusSpotClient client, std::string url) {
    auto parsed = url::parse(url);
    if (!parsed) return fail_message("invalid Arcus wallet RPC URL");
    if ((parsed->scheme != "http" && parsed->scheme != "https") || !parsed->host || parsed->host->empty()) {
        return fail_message("Arcus wallet RPC URL must use HTTP(S)");
    }
    client.rpc_url_ = std::move(url);
    return client;
}

// The address must be 0x plus 40 hex digits; the updated client is returned only on success.
Result<ArcusSpotClient> ArcusSpotClient::with_wallet_address(ArcusSpotClient client, std::string address) {
    VORN_TRY_VOID(validate_address(address));
    client.wallet_address_ = std::move(address);
    return client;
}

// Fees range 0 to 10000 basis points, and any nonzero fee needs a router API key.
Status ArcusSpotClient::validate_builder_fee(std::uint16_t bps) const {
    if (bps > 10000) return fail_message("Arcus spot builderFeeBps must be at most 10000");
    if (bps != 0 && !api_key_) return fail_message("Arcus spot builderFeeBps requires a router API key");
    return {};
}

// Fills in chainId when absent; a given chainId must parse and equal the client's chain. The
// returned pairs follow the map's name order.
Result<Params> ArcusSpotClient::query(ParamMap map) const {
    if (const std::string* chain = params::find(map, "chainId")) {
        auto n = exchange::parse_u64(*chain);
        if (!n || *n != chain_id_) return fail_message("Arcus spot chainId does not match selected network");
    } else {
        map.emplace("chainId", std::to_string(chain_id_));
    }
    return Params(map.begin(), map.end());
}

// The key header is added only when configured; a non-success status or a non-JSON body becomes a
// failure before anything is returned.
Task<ValidatedResponse> ArcusSpotClient::execute(http::HttpRequest request) const {
    if (api_key_) request.set_header("X-Api-Key", *api_key_);
    VORN_CO_TRY(response, co_await http_.execute(std::move(request)));
    VORN_CO_TRY_VOID(response.ensure_success());
    VORN_CO_TRY(data, response.json());
    co_return ValidatedResponse{response.status, std::move(response.headers), std::move(data)};
}

// Dispatches on the entry name. health and get_tokens take no parameters, while get_status,
// get_price and get_quote validate theirs and pass through query. Every branch ends in a GET on
// the router base URL with the query pairs.
Task<ValidatedResponse> ArcusSpotClient::router_request(const Entry& entry, Params pairs) const {
    const std::string_view name = entry.name;
    ParamMap map = params::collect(pairs);
    std::string path;
    Params query_pairs;
    if (name == "get_tokens" || name == "health") {
        VORN_CO_TRY_VOID(ensure_allowed(map, {}));
        path = name == "health" ? "/health" : "/v1/tokens";
    } else if (name == "get_status") {
        // get_status needs venue arcus and a 32-byte hex id; query checks or fills chainId.
        VORN_CO_TRY_VOID(ensure_allowed(map, {"venue", "id", "chainId"}));
        VORN_CO_TRY(venue, required(map, "venue"));
        if (venue != "arcus") co_return fail_message("Arcus spot status venue must be arcus");
        VORN_CO_TRY(id, required(map, "id"));
        VORN_CO_TRY_VOID(validate_hex(id, 32));
        VORN_CO_TRY(q, query(std::move(map)));
        query_pairs = std::move(q);
        path = "/v1/status";
    } else {  // get_price, get_quote
        const bool quote = name == "get_quote";
        if (quote) {
            VORN_CO_TRY_VOID(ensure_allowed(map, {"chainId", "sellToken", "buyToken", "sellAmount", "taker",
                                                  "slippageBps", "allowWrapped", "builderFeeBps"}));
        } else {
            VORN_CO_TRY_VOID(ensure_allowed(map, {"chainId", "sellToken", "buyToken", "sellAmount", "builderFeeBps"}));
        }
        VORN_CO_TRY(sell, required(map, "sellToken"));
        VORN_CO_TRY(buy, required(map, "buyToken"));
        VORN_CO_TRY_VOID(validate_address(sell));
        VORN_CO_TRY_VOID(validate_address(buy));
        // Compared ignoring ASCII case, so one address written in two cases counts as the same
        // token.
        if (text::ascii_iequals(sell, buy)) co_return fail_message("Arcus spot sellToken and buyToken must differ");
        VORN_CO_TRY(amount, required(map, "sellAmount"));
        VORN_CO_TRY_VOID(validate_positive_atoms(amount));
        // builderFeeBps must first fit 16 bits, then meet the 10000 limit and the API-key rule.
        if (const std::string* fee = params::find(map, "builderFeeBps")) {
            auto bps = u16(*fee);
            if (!bps) co_return fail_message("invalid Arcus spot builderFeeBps");
            VORN_CO_TRY_VOID(validate_builder_fee(*bps));
        }
        // Only quotes need a taker. They may also carry slippage up to 10000 and allowWrapped as
        // literal true or false.
        if (quote) {
            VORN_CO_TRY(taker, required(map, "taker"));
            VORN_CO_TRY_VOID(validate_address(taker));
            if (const std::string* slippage = params::find(map, "slippageBps")) {
                auto bps = u16(*slippage);
                if (!bps) co_return fail_message("invalid Arcus spot slippageBps");
                if (*bps > 10000) co_return fail_message("Arcus spot slippageBps must be at most 10000");
            }
            if (const std::string* wrapped = params::find(map, "allowWrapped"); wrapped && *wrapped != "true" && *wrapped != "false") {
                co_return fail_message("Arcus spot allowWrapped must be true or false");
            }
        }
        VORN_CO_TRY(q, query(std::move(map)));
        query_pairs = std::move(q);
        path = quote ? "/v1/quote" : "/v1/price";
    }
    http::HttpRequest request(http::HttpMethod::Get, base_url_, std::move(path));
    for (auto& [k, v] : query_pairs) request.add_query(std::move(k), std::move(v));
    co_return co_await execute(std::move(request));
}

// Turns a firm quote into the body submit_signed_quote accepts. The taker and a 65-byte signature
// are checked, and the quote must be for venue arcus with toSign typed data on this chain. toSign
// is copied into typedData, and optional permits, route tag and builder fee are validated and
// added only when given. Every other field of the quote is dropped.
Result<json::Value> ArcusSpotClient::build_signed_quote_with_fee(json::Value quote, std::string_view taker,
                                                                 std::string_view signature,
                                                                 std::optional<json::Value> permits,
                                                                 std::optional<std::string> route_tag,
                                                                 std::optional<std::uint16_t> builder_fee_bps) const {
    VORN_TRY_VOID(validate_hex(taker, 20));
    VORN_TRY_VOID(validate_hex(signature, 65));
    if (!quote.is_object()) return fail_message("Arcus spot firm quote must be a JSON object");
    const auto* venue = quote.get("venue");
    if (!venue || !venue->is_string() || venue->as_string() != "arcus") {
        return fail_message("Arcus spot firm quote venue must be arcus");
    }
    const auto* to_sign = quote.get("toSign");
    if (!to_sign) return fail_message("Arcus spot firm quote toSign is required");
    json::Value typed = *to_sign;
    VORN_TRY_VOID(validate_typed_data(typed, chain_id_));
    json::Object out;
    out.push_back("venue", json::Value("arcus"));
    out.push_back("chainId", json::Value::from_u64(chain_id_));
    out.push_back("taker", json::Value(taker));
    out.push_back("typedData", std::move(typed));
    out.push_back("signature", json::Value(signature));
    if (permits) {
        if (!permits->is_array()) return fail_message("Arcus spot permits must be a JSON array");
        out.push_back("permits", std::move(*permits));
    }
    if (route_tag) {
        if (text::blank(*route_tag)) return fail_message("Arcus spot routeTag must not be empty");
        out.push_back("routeTag", json::Value(std::move(*route_tag)));
    }
    if (builder_fee_bps) {
        VORN_TRY_VOID(validate_builder_fee(*builder_fee_bps));
        out.push_back("builderFeeBps", json::Value::from_u64(*builder_fee_bps));
    }
    return json::Value(std::move(out));
}

// Takes the whole signed quote as one JSON string parameter and hands the parsed value to
// submit_signed_quote.
Task<ValidatedResponse> ArcusSpotClient::signed_quote_request(const Entry&, Params pairs) const {
    const ParamMap map = params::collect(pairs);
    VORN_CO_TRY_VOID(ensure_allowed(map, {"signed_quote_json"}));
    VORN_CO_TRY(text, required(map, "signed_quote_json"));
    auto parsed = json::parse_raw(text);
    if (!parsed) co_return fail_message(fill("invalid signed quote JSON: {}", parsed.error()));
    co_return co_await submit_signed_quote(std::move(*parsed));
}

// Repeats the checks of build_signed_quote_with_fee on a quote that may not have come from it,
// then posts the quote unchanged to /v1/submit. Fields beyond those checked pass through as given.
Task<ValidatedResponse> ArcusSpotClient::submit_signed_quote(json::Value quote) const {
    if (!quote.is_object()) co_return fail_message("Arcus spot signed quote must be a JSON object");
    const auto* venue = quote.get("venue");
    if (!venue || !venue->is_string() || venue->as_string() != "arcus") {
        co_return fail_message("Arcus spot signed quote venue must be arcus");
    }
    const auto* chain = quote.get("chainId");
    if (!chain || !chain->is_number() || chain->as_u64() != chain_id_) {
        co_return fail_message("Arcus spot signed quote chainId does not match selected network");
    }
    const auto* taker = quote.get("taker");
    if (!taker || !taker->is_string()) co_return fail_message("Arcus spot signed quote taker is required");
    VORN_CO_TRY_VOID(validate_hex(taker->as_string(), 20));
    const auto* signature = quote.get("signature");
    if (!signature || !signature->is_string()) co_return fail_message("Arcus spot wallet signature is required");
    VORN_CO_TRY_VOID(validate_hex(signature->as_string(), 65));
    const auto* typed = quote.get("typedData");
    if (!typed) co_return fail_message("Arcus spot typedData is required");
    VORN_CO_TRY_VOID(validate_typed_data(*typed, chain_id_));
    if (const auto* permits = quote.get("permits"); permits && !permits->is_array()) {
        co_return fail_message("Arcus spot permits must be a JSON array");
    }
    // The fee must be a number within 16 bits before the range and API-key rule are applied.
    if (const auto* fee = quote.get("builderFeeBps")) {
        auto n = fee->is_number() ? fee->as_u64() : std::nullopt;
        if (!n || *n > 65535) co_return fail_message("invalid Arcus spot builderFeeBps");
        VORN_CO_TRY_VOID(validate_builder_fee(static_cast<std::uint16_t>(*n)));
    }
    http::HttpRequest request(http::HttpMethod::Post, base_url_, "/v1/submit");
    request.set_json(std::move(quote));
    co_return co_await execute(std::move(request));
}

}  // namespace vorn::exchanges::arcus::spot
