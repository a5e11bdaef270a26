/*
 * Checks signed Lighter transactions and wraps them in the socket's send-tx and send-tx-batch
 * messages. transaction is the shared gate: a type on the accepted list, tx_info parsing to an
 * object, AccountIndex equal to the socket's account, ApiKeyIndex, Nonce and ExpiredAt as unsigned
 * integers, and a non-empty string Sig. single embeds the parsed object. batch checks every item
 * first, then carries the original texts as JSON-array text inside string values.
 */
#include "exchanges/lighter/websocket/trading.hpp"

#include "error/text.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::lighter::websocket::trading {
namespace {

// Every failure gets the same prefix, for example "Lighter WebSocket: request id must not be
// empty".
VornError invalid(std::string_view text) { return VornError::message(fill("Lighter WebSocket: {}", text)); }

// A JSON integer from 0 to 2^64 - 1: no sign, fraction or exponent.
std::optional<std::uint64_t> unsigned_member(const json::Value& object, std::string_view name) {
    const json::Value* v = object.get(name);
    // The check on the number's literal text rejects "-1", "1.0" and "1e3" even where they could
    // be read as integers, so only plain digit strings such as "42" reach as_u64.
    if (!v || !v->is_number() || v->number_text().find_first_of("-.eE") != std::string::npos) return std::nullopt;
    return v->as_u64();
}

bool socket_type(std::uint64_t type) {
    switch (type) {
        // Only these nine type numbers pass. Every other type is rejected before tx_info is
        // parsed.
        case 14: case 15: case 16: case 17: case 20: case 28: case 29: case 41: case 42: return true;
        default: return false;
    }
}

}  // namespace

Result<json::Value> transaction(std::uint64_t tx_type, std::string_view tx_info, std::uint64_t account) {
    if (!socket_type(tx_type)) return fail(invalid("unsupported trading or risk transaction type"));
    auto parsed = json::parse_raw(tx_info);
    if (!parsed || !parsed->is_object()) return fail(invalid("tx_info must encode a signed JSON object"));
    auto owner = unsigned_member(*parsed, "AccountIndex");
    // A missing AccountIndex fails here, and so does one for another account: a transaction signed
    // for account 7 cannot travel on the socket of account 8.
    if (!owner || *owner != account) return fail(invalid("transaction AccountIndex differs from WebSocket account"));
    // The first of these three members that is absent or not a plain unsigned integer names itself
    // in the error, for example "Nonce must be an unsigned integer".
    for (std::string_view member : {"ApiKeyIndex", "Nonce", "ExpiredAt"}) {
        if (!unsigned_member(*parsed, member)) return fail(invalid(fill("{} must be an unsigned integer", member)));
    }
    const json::Value* sig = parsed->get("Sig");
    // Sig must be present, a string, and non-empty.
    if (!sig || !sig->is_string() || sig->as_string().empty()) return fail(invalid("signed transaction Sig is required"));
    return std::move(*parsed);
}

Result<json::Value> single(std::string_view id, std::uint64_t tx_type, std::string_view tx_info,
                           std::uint64_t account) {
    // A blank id is rejected before tx_info is parsed.
    if (text::blank(id)) return fail(invalid("request id must not be empty"));
    VORN_TRY(object, transaction(tx_type, tx_info, account));
    json::Object data;
    data.push_back("id", json::Value(id));
    data.push_back("tx_type", json::Value::from_u64(tx_type));
    // Here tx_info travels as the parsed JSON object. batch keeps the original texts instead.
    data.push_back("tx_info", std::move(object));
    json::Object message;
    message.push_back("type", json::Value("jsonapi/sendtx"));
    message.push_back("data", json::Value(std::move(data)));
    return json::Value(std::move(message));
}

Result<json::Value> batch(std::string_view id, std::span<const std::uint64_t> tx_types,
                          std::span<const std::string> tx_infos, std::uint64_t account) {
    // All four rules share one message: equal list lengths, 1 to 15 items and a non-blank id.
    // Sixteen items, or three types with two infos, both fail here.
    if (tx_types.size() != tx_infos.size() || tx_types.empty() || tx_types.size() > 15 || text::blank(id)) {
        return fail(invalid("batch requires an id and 1..15 matching tx_types and tx_infos"));
    }
    // Every item is checked before any text is built, so one bad item fails the whole batch and no
    // partial message exists.
    for (std::size_t i = 0; i < tx_types.size(); ++i) VORN_TRY_VOID(transaction(tx_types[i], tx_infos[i], account));
    std::string types = "[";
    std::string infos = "[";
    for (std::size_t i = 0; i < tx_types.size(); ++i) {
        // The separator goes before every element but the first, so types 14 and 15 give the text
        // "[14,15]".
        if (i) {
            types.push_back(',');
            infos.push_back(',');
        }
        types += std::to_string(tx_types[i]);
        // Each tx_info is appended through json::write_string, using the caller's original text
        // rather than the parsed object.
        json::write_string(infos, tx_infos[i]);
    }
    types.push_back(']');
    infos.push_back(']');
    json::Object data;
    data.push_back("id", json::Value(id));
    // Both lists are stored as string values, so the message carries JSON-array text inside a
    // string and not a nested array.
    data.push_back("tx_types", json::Value(std::move(types)));
    data.push_back("tx_infos", json::Value(std::move(infos)));
    json::Object message;
    message.push_back("type", json::Value("jsonapi/sendtxbatch"));
    message.push_back("data", json::Value(std::move(data)));
    return json::Value(std::move(message));
}

}  // namespace vorn::exchanges::lighter::websocket::trading
