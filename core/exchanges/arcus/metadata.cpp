// The metadata service (tables/metadata.json: market metadata, overviews,
// candles, user preferences with one signed write and one caller-signed
// delete) and the API-key requests.

#include <algorithm>
#include <array>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/arcus/client.hpp"
#include "exchanges/arcus/signing.hpp"
#include "kit/table/engine.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::arcus {

namespace {

// The shape a preference value must have; pref_ok checks one JSON value against it.
enum class Pref { String, Bool, U64, U64Array, StringArray, Alerts, Subaccounts };

// The key list that preferences() and known_preference search. A key not listed here is rejected
// by both the upsert and the signed delete.
constexpr std::array<std::pair<std::string_view, Pref>, 16> kPreferences{{
    {"language", Pref::String},
    {"colorTheme", Pref::String},
    {"colorRedGreen", Pref::String},
    {"numberRepresentation", Pref::String},
    {"spotLayout", Pref::String},
    {"perpsLayout", Pref::String},
    {"isSpotLayoutFlex", Pref::Bool},
    {"isPerpLayoutFlex", Pref::Bool},
    {"isSpotLayoutLocked", Pref::Bool},
    {"isPerpLayoutLocked", Pref::Bool},
    {"lastSignedTOS", Pref::U64},
    {"favoritedMarkets", Pref::U64Array},
    {"favoritePerpMarkets", Pref::StringArray},
    {"favoriteSpotMarkets", Pref::StringArray},
    {"disabledAlerts", Pref::Alerts},
    {"subaccountPreferences", Pref::Subaccounts},
}};

// A number written as a plain integer (digits, no fraction or exponent).
bool u64_number(const json::Value& v) {
    // Checks the number's source text, so 1.0, 1e3 and -1 fail even where as_u64 could convert
    // them. as_u64 must still yield a value, so a digit string it cannot hold also fails.
    if (!v.is_number()) return false;
    const std::string& t = v.number_text();
    return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           v.as_u64().has_value();
}

bool i64_number(const json::Value& v) {
    if (!v.is_number()) return false;
    std::string_view t = v.number_text();
    // A single leading minus is dropped before the digit check, so "-" alone leaves nothing and
    // fails, and "--1" fails on its second minus.
    if (t.starts_with('-')) t.remove_prefix(1);
    return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           v.as_i64().has_value();
}

// Fails for a non-array. An empty array passes, since all_of over no elements is true.
bool every(const json::Value& v, bool (*check)(const json::Value&)) {
    const auto* a = v.if_array();
    return a && std::all_of(a->begin(), a->end(), check);
}

bool pref_ok(Pref kind, const json::Value& v) {
    switch (kind) {
    case Pref::String: return v.is_string();
    case Pref::Bool: return v.is_bool();
    case Pref::U64: return u64_number(v);
    case Pref::U64Array: return every(v, u64_number);
    case Pref::StringArray: return every(v, [](const json::Value& e) { return e.is_string(); });
    case Pref::Alerts:
        // Either one string or an array of strings and integers: ["a", -3] passes, [1.5] fails.
        return v.is_string() || every(v, [](const json::Value& e) { return e.is_string() || i64_number(e); });
    // At most 256 entries, each keyed by an integer string and holding exactly {"name": text of at
    // most 64 characters}. {"3":{"name":"main"}} passes, while {"3":{"name":"x","y":1}} fails on
    // the extra member.
    case Pref::Subaccounts: {
        const auto* o = v.if_object();
        if (!o || o->size() > 256) return false;
        for (std::size_t i = 0; i < o->size(); ++i) {
            if (o->key(i).empty() || !exchange::parse_u64(o->key(i))) return false;
            const auto* entry = o->value(i).if_object();
            if (!entry || entry->size() != 1 || entry->key(0) != "name") return false;
            const auto* name = entry->value(0).if_string();
            if (!name || text::char_count(*name) > 64) return false;
        }
        return true;
    }
    }
    // Reached only for a kind outside the listed enumerators.
    return false;
}

bool known_preference(std::string_view name) {
    return std::any_of(kPreferences.begin(), kPreferences.end(), [&](const auto& p) { return p.first == name; });
}

// Unlike query_validation::query, nothing is merged: the first repeated key fails with the given
// message.
Result<ParamMap> unique_map(const Params& pairs, std::string_view duplicate) {
    ParamMap map;
    for (const auto& [k, v] : pairs) {
        if (!map.emplace(k, v).second) return fail(params::invalid(duplicate));
    }
    return map;
}

// The "address" parameter, else the client's wallet address.
Result<std::string> address_or_wallet(const ParamMap& map, const std::optional<std::string>& wallet) {
    // An explicit address wins over the wallet. Neither is validated here, so callers check the
    // result.
    if (const std::string* given = params::find(map, "address")) return *given;
    if (wallet) return *wallet;
    return fail(params::invalid("address is required"));
}

// An optional "+" and digits, as a u64.
std::optional<std::uint64_t> plain_u64(std::string_view text) {
    auto n = exchange::parse_u64(text);
    return n ? std::optional<std::uint64_t>(*n) : std::nullopt;
}

// Hex digits with an optional "0x" removed once: r and s 1..64 digits, not
// all zeros; v 1..8 digits.
bool signature_component(std::string_view text, bool is_v) {
    // "0x" is stripped only once, so "0x0x1" keeps a non-hex 'x' and fails, while v="0x1b" leaves
    // two digits and passes.
    if (text.starts_with("0x")) text.remove_prefix(2);
    if (text.empty() || !params::all_hex(text)) return false;
    if (is_v) return text.size() <= 8;
    return text.size() <= 64 && text.find_first_not_of('0') != std::string_view::npos;
}

// Error texts the table engine uses for metadata rows.
constexpr exchange::ParamTexts kMetadataTexts{
    .unknown = "Arcus: unknown or empty parameter",
    .duplicate = "Arcus: duplicate parameter",
};
// Step list handed to exchange::table::prepare through kMetadataOptions in metadata_request.
constexpr exchange::table::Step kMetadataOrder[] = {exchange::table::Step::Duplicates, exchange::table::Step::Unknown,
                                                    exchange::table::Step::Check};
constexpr exchange::table::SendOptions kMetadataOptions{.order = kMetadataOrder};

// The metadata rows through the table engine: no name twice, only the row's
// names, no empty value; the parameters by name for the operation's own rules.
struct MetadataRows {
    const exchange::ParamTexts& param_texts() const { return kMetadataTexts; }
    // Any empty value fails, with the same text as an unknown name.
    Status check(const exchange::table::Row&, const exchange::ParamView& view) const {
        for (const auto& [k, v] : view.pairs()) {
            if (v.empty()) return fail(params::invalid("unknown or empty parameter"));
        }
        return {};
    }
    // Moves the pairs into a map so metadata_request can look parameters up by name.
    Result<ParamMap> build(const exchange::table::Row&, Params pairs) const {
        return ParamMap(std::make_move_iterator(pairs.begin()), std::make_move_iterator(pairs.end()));
    }
};

}  // namespace

namespace metadata {

// Checks the parsed upsert body: an object of 1 to 64 keys whose dump is at most 131072
// characters, each key in kPreferences with a value of its kind. {} fails the size rule and
// {"language": 1} fails the type rule.
Status preferences(const json::Value& value) {
    const auto* object = value.if_object();
    if (!object) return fail(params::invalid("preferences must be an object"));
    if (object->size() < 1 || object->size() > 64 || value.dump().size() > 131072) {
        return fail(params::invalid("preferences exceed documented size limits"));
    }
    for (std::size_t i = 0; i < object->size(); ++i) {
        const auto it = std::find_if(kPreferences.begin(), kPreferences.end(),
                                     [&](const auto& p) { return p.first == object->key(i); });
        if (it == kPreferences.end()) return fail(params::invalid("unknown preference key"));
        if (!pref_ok(it->second, object->value(i))) return fail(params::invalid("invalid preference value type"));
    }
    return {};
}

}  // namespace metadata

namespace api_keys {

// Shared by both api_keys_request paths, for the query address and for the signed body's address.
bool address(std::string_view text) noexcept { return params::is_address(text); }

}  // namespace api_keys

// prepare applies the table engine to the row before any per-name rule. Names without a branch
// below send every remaining parameter as a query.
Task<ValidatedResponse> ArcusClient::metadata_request(const Entry& entry, Params pairs) const {
    const exchange::table::Row& row = *entry.row;
    const std::string_view name = row.name;
    VORN_CO_TRY(map, exchange::table::prepare(MetadataRows{}, row, pairs, kMetadataOptions));
    http::HttpRequest request(row.method, base_url_, std::string(row.path));
    if (name == "get_user_preferences") {
        VORN_CO_TRY(address, address_or_wallet(map, wallet_address_));
        if (!params::is_address(address)) co_return fail(params::invalid("invalid address"));
        // Written back so the query carries the wallet address when the caller gave none.
        map.insert_or_assign("address", address);
    } else if (name == "get_metadata_candles") {
        const std::string* from = params::find(map, "from");
        const std::string* to = params::find(map, "to");
        const std::string* countback = params::find(map, "countback");
        if (!params::find(map, "market") || !params::find(map, "timeframe") || !to) {
            co_return fail(params::invalid("market, timeframe and to are required"));
        }
        if (!from && !countback) co_return fail(params::invalid("from or countback is required"));
        std::optional<std::uint64_t> f;
        // Both timestamps must be plain integers no greater than 99999999999; f keeps the parsed
        // from.
        for (const std::string* t : {from, to}) {
            if (!t) continue;
            auto n = plain_u64(*t);
            if (!n || *n > 99999999999ull) co_return fail(params::invalid("metadata candle timestamps must be seconds"));
            if (t == from) f = n;
        }
        // When countback is given its range is checked and from and to are not compared.
        if (countback) {
            auto n = plain_u64(*countback);
            if (!n || *n < 1 || *n > 1500) co_return fail(params::invalid("countback must be 1..1500"));
        } else if (*plain_u64(*to) < *f) {
            co_return fail(params::invalid("from must not exceed to"));
        }
    } else if (name == "upsert_user_preferences") {
        const std::string* text = params::find(map, "preferences");
        if (!text) co_return fail(params::invalid("preferences are required"));
        auto value = json::parse(*text);
        if (!value) co_return fail(params::invalid("invalid preferences JSON"));
        VORN_CO_TRY_VOID(metadata::preferences(*value));
        if (!key_) co_return fail(params::invalid("API signing key is required"));
        VORN_CO_TRY(ts, signing::timestamp_ns());
        // The message is built from the body before the body is moved into the request on the next
        // line; the other order would read a moved-from value. sign_into runs after set_json.
        VORN_CO_TRY(message, signing::legacy_signing_message(ts, "userPreferences", value->as_object()));
        request.set_json(std::move(*value));
        VORN_CO_TRY_VOID(sign_into(request, ts, message));
        // Returns here, so the preferences text is not also sent as a query parameter.
        co_return co_await execute(std::move(request));
    } else if (name == "delete_user_preference_signed") {
        const std::string* key = params::find(map, "key");
        if (!key || !known_preference(*key)) co_return fail(params::invalid("known preference key is required"));
        const std::string* ts = params::find(map, "timestamp");
        // The timestamp must parse and be above zero; the header below carries the caller's text
        // unchanged.
        auto n = ts ? plain_u64(*ts) : std::nullopt;
        if (!n || *n == 0) co_return fail(params::invalid("nanosecond timestamp is required"));
        const std::string* signature = params::find(map, "signature");
        // Exactly 128 hex characters, a length that has to be checked separately.
        if (!signature || signature->size() != 128 || !params::all_hex(*signature)) {
            co_return fail(params::invalid("128-character signature is required"));
        }
        if (!api_key_) co_return fail(params::invalid("API key is required"));
        request.set_header("X-API-Key", *api_key_);
        request.set_header("X-Timestamp", *ts);
        request.set_header("X-Signature", *signature);
        // Only key goes into the query. Returning here keeps timestamp and signature out of it.
        request.add_query("key", *key);
        co_return co_await execute(std::move(request));
    }
    // Reached by get_user_preferences, get_metadata_candles and every row without a branch above.
    for (const auto& [k, v] : map) request.add_query(k, v);
    co_return co_await execute(std::move(request));
}

// get_api_keys comes from the public index. Any other name here comes from the private family and
// is treated as create or revoke.
Task<ValidatedResponse> ArcusClient::api_keys_request(const Entry& entry, Params pairs) const {
    const std::string_view name = entry.name;
    VORN_CO_TRY(map, unique_map(pairs, "duplicate api_keys parameter"));
    if (name == "get_api_keys") {
        // Only address and accountIndex are accepted on the query.
        for (const auto& [k, v] : map) {
            if (k != "address" && k != "accountIndex") co_return fail(params::invalid("unknown API key query parameter"));
        }
        VORN_CO_TRY(address, address_or_wallet(map, wallet_address_));
        if (!api_keys::address(address)) co_return fail(params::invalid("invalid address"));
        const std::string* index = params::find(map, "accountIndex");
        if (index) {
            auto n = plain_u64(*index);
            if (!n || *n > 9) co_return fail(params::invalid("accountIndex must be 0..9"));
        }
        http::HttpRequest request(http::HttpMethod::Get, base_url_, "/v1/apiKeys");
        request.add_query("address", address);
        // accountIndex is sent as the caller's text, and only when given.
        if (index) request.add_query("accountIndex", *index);
        co_return co_await execute(std::move(request));
    }
    // Any name other than create_api_key_signed goes to the revoke path.
    const bool create = name == "create_api_key_signed";
    // The signed body must be the only parameter, passed as JSON text.
    if (map.size() != 1 || !map.contains("body")) co_return fail(params::invalid("a signed body is required"));
    auto body = json::parse(map.at("body"));
    if (!body) co_return fail(params::invalid("invalid signed JSON body"));
    const auto* object = body->if_object();
    if (!object) co_return fail(params::invalid("body must be an object"));
    // Field whitelist. validUntil is allowed only when creating, so a revoke body that carries it
    // fails here.
    for (std::size_t i = 0; i < object->size(); ++i) {
        const std::string& k = object->key(i);
        const bool ok = k == "address" || k == "publicKey" || k == "apiWalletName" || k == "accountIndex" ||
                        k == "nonce" || k == "signature" || (create && k == "validUntil");
        if (!ok) co_return fail(params::invalid("unknown signed API key field"));
    }
    const auto* address = body->get("address");
    const auto* public_key = body->get("publicKey");
    // publicKey must be exactly 64 hex characters.
    if (!address || !address->is_string() || !api_keys::address(address->as_string()) || !public_key ||
        !public_key->is_string() || public_key->as_string().size() != 64 || !params::all_hex(public_key->as_string())) {
        co_return fail(params::invalid("invalid address or Ed25519 publicKey"));
    }
    const auto* wallet_name = body->get("apiWalletName");
    // Length is measured by text::char_count and must be 1 to 64.
    if (!wallet_name || !wallet_name->is_string() || wallet_name->as_string().empty() ||
        text::char_count(wallet_name->as_string()) > 64) {
        co_return fail(params::invalid("apiWalletName must contain 1..64 characters"));
    }
    if (const auto* index = body->get("accountIndex")) {
        auto n = u64_number(*index) ? index->as_u64() : std::nullopt;
        // Must be a JSON integer in 0..9 or equal to 255: 10 fails, 255 passes, and "3" as a JSON
        // string fails because u64_number requires a number.
        if (!n || (*n > 9 && *n != 255)) co_return fail(params::invalid("API key scope must be 0..9 or 255"));
    }
    if (const auto* until = body->get("validUntil")) {
        auto n = u64_number(*until) ? until->as_u64() : std::nullopt;
        if (!n || *n == 0) co_return fail(params::invalid("validUntil must be a positive millisecond timestamp"));
    }
    // The nonce is optional, but when present it must be a string of 1 to 64 bytes.
    if (const auto* nonce = body->get("nonce")) {
        if (!nonce->is_string() || nonce->as_string().empty() || nonce->as_string().size() > 64) {
            co_return fail(params::invalid("nonce must contain 1..64 characters"));
        }
    }
    const auto* signature = body->get("signature");
    const auto* parts = signature ? signature->if_object() : nullptr;
    if (!parts) co_return fail(params::invalid("wallet signature must contain r, s and v"));
    // Exactly three entries, each of which must then be found as r, s or v.
    if (parts->size() != 3) co_return fail(params::invalid("wallet signature must contain only r, s and v"));
    for (std::string_view part : {"r", "s", "v"}) {
        const auto* v = parts->find(part);
        if (!v || !v->is_string()) co_return fail(params::invalid("wallet signature components must be hex strings"));
        if (!signature_component(v->as_string(), part == "v")) {
            co_return fail(params::invalid("invalid wallet signature component"));
        }
    }
    http::HttpRequest request(http::HttpMethod::Post, base_url_, create ? "/v1/createApiKey" : "/v1/revokeApiKey");
    // The body is forwarded as parsed, with the caller's signature untouched; nothing is signed
    // here.
    request.set_json(std::move(*body));
    co_return co_await execute(std::move(request));
}

}  // namespace vorn::exchanges::arcus
