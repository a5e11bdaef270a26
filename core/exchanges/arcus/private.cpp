// The builders of signed trading requests: single orders, batches (with
// their take-profit and stop-loss groupings) and the five account operations
// signed with the legacy message; and the same requests as socket frames.

#include <algorithm>
#include <set>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/arcus/client.hpp"
#include "exchanges/arcus/signing.hpp"

namespace vorn::exchanges::arcus {

namespace {

using A = ArcusClient;

// Each trading name maps to its builder. Batch entries carry the JSON list name and the per-item
// operation signed for each element, and account entries carry the action used in the legacy
// message. disarm_scheduled_cancel shares path and action with schedule_cancel and differs only by
// leaving out time. The three single-order entries have no path because signed_order_payload
// supplies it, and only batch_place_orders allows grouping.
constexpr Operation kTrading[] = {
    {.name = "batch_place_orders", .path = "/v1/batchPlaceOrders", .build = &A::batch_request, .list = "orders",
     .item = "place_order", .grouping = true},
    {.name = "batch_modify_orders", .path = "/v1/batchModifyOrders", .build = &A::batch_request, .list = "modifies",
     .item = "modify_order"},
    {.name = "batch_cancel_orders", .path = "/v1/batchCancelOrders", .build = &A::batch_request, .list = "cancels",
     .item = "cancel_order"},
    {.name = "cancel_all_orders", .path = "/v1/cancelAllOrders", .build = &A::account_request,
     .action = "cancelAllOrders"},
    {.name = "schedule_cancel", .path = "/v1/scheduleCancel", .build = &A::account_request,
     .action = "scheduleCancel"},
    {.name = "disarm_scheduled_cancel", .path = "/v1/scheduleCancel", .build = &A::account_request,
     .action = "scheduleCancel"},
    {.name = "set_leverage", .path = "/v1/setLeverage", .build = &A::account_request, .action = "setLeverage"},
    {.name = "adjust_isolated_margin", .path = "/v1/adjustIsolatedMargin", .build = &A::account_request,
     .action = "adjustIsolatedMargin"},
    {.name = "place_order", .build = &A::place_order_request},
    {.name = "modify_order", .build = &A::order_request},
    {.name = "cancel_order", .build = &A::order_request},
};

}  // namespace

// A span over static storage, so it lives for the whole program.
std::span<const Operation> trading_operations() { return kTrading; }

// Shared by every builder: the wallet address goes in the query, the JSON body is set, and the API
// key (empty when absent), timestamp and signature go in headers. wallet_address_ is dereferenced
// here, so each caller checks it first.
http::HttpRequest ArcusClient::trading_request(std::string_view path, json::Value body, std::uint64_t ts,
                                               std::string signature) const {
    http::HttpRequest request(http::HttpMethod::Post, base_url_, std::string(path));
    request.add_query("address", *wallet_address_);
    request.set_json(std::move(body));
    request.set_header("X-API-Key", api_key_.value_or(""));
    request.set_header("X-Timestamp", std::to_string(ts));
    request.set_header("X-Signature", std::move(signature));
    return request;
}

// TP/SL fields are refused on single orders because grouping exists only on batch_place_orders;
// the raw pairs are scanned, so any occurrence of either name counts.
Task<http::HttpRequest> ArcusClient::place_order_request(const Operation& op, Params pairs) const {
    for (const auto& [k, v] : pairs) {
        if (k == "tpsl_type" || k == "stop_price") {
            co_return fail_message("Arcus TP/SL orders require batch_place_orders and its grouping field");
        }
    }
    co_return co_await single_order_request(std::string(op.name), std::move(pairs));
}

// Not a coroutine: it hands back the task from single_order_request unchanged.
Task<http::HttpRequest> ArcusClient::order_request(const Operation& op, Params pairs) const {
    return single_order_request(std::string(op.name), std::move(pairs));
}

// collect collapses repeated names, last value winning, before the payload is signed with a fresh
// nanosecond timestamp that also becomes X-Timestamp.
Task<http::HttpRequest> ArcusClient::single_order_request(std::string name, Params pairs) const {
    if (!wallet_address_) co_return fail_message("Arcus wallet address is required for trading");
    VORN_CO_TRY(ts, signing::timestamp_ns());
    VORN_CO_TRY(order, co_await signed_order_payload(std::move(name), params::collect(pairs), ts, false));
    co_return trading_request(order.path, std::move(order.body), ts, std::move(order.signature));
}

Task<http::HttpRequest> ArcusClient::batch_request(const Operation& kind, Params pairs) const {
    const std::string list_name(kind.list);
    if (!wallet_address_) co_return fail_message("Arcus wallet address is required for trading");
    const ParamMap map = params::collect(pairs);
    // Only the list field, plus grouping when the table entry allows it, may appear; anything else
    // fails naming the operation.
    for (const auto& [k, v] : map) {
        if (k != list_name && !(kind.grouping && k == "grouping")) {
            co_return fail_message(fill("unknown Arcus {} parameter", kind.name));
        }
    }
    VORN_CO_TRY(list_text, params::required(map, list_name));
    auto parsed = json::parse_raw(list_text);
    if (!parsed) co_return fail_message(fill("invalid Arcus {} JSON: {}", list_name, parsed.error()));
    if (!parsed->is_array()) co_return fail_message(fill("Arcus {} must be a JSON array", list_name));
    const auto& items = parsed->as_array();
    // A batch holds 1 to 100 items.
    if (items.empty() || items.size() > 100) {
        co_return fail_message(fill("Arcus {} must contain between 1 and 100 items", list_name));
    }
    const std::string* grouping = params::find(map, "grouping");
    // With grouping, the item count depends on the kind. entryTpsl takes an entry and one or two
    // legs (2 to 3 items), while positionTpsl and partialTpsl take one or two legs only. Each leg
    // needs a string tpsl_type, and no two legs may share one.
    if (grouping) {
        std::size_t lo = 0, hi = 0;
        if (*grouping == "entryTpsl") {
            lo = 2, hi = 3;
        } else if (*grouping == "positionTpsl" || *grouping == "partialTpsl") {
            lo = 1, hi = 2;
        } else {
            co_return fail_message("unsupported Arcus grouping");
        }
        if (items.size() < lo || items.size() > hi) {
            co_return fail_message("Arcus grouping requires one or two TPSL legs and optional entry");
        }
        std::set<std::string> seen;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto* type = items[i].get("tpsl_type");
            // Under entryTpsl the first item is the entry, must not carry tpsl_type, and is left
            // out of the distinctness check.
            if (i == 0 && *grouping == "entryTpsl") {
                if (type) co_return fail_message("Arcus entry must precede TPSL children");
                continue;
            }
            if (!type || !type->is_string()) co_return fail_message("Arcus TPSL leg requires tpsl_type");
            if (!seen.insert(type->as_string()).second) co_return fail_message("Arcus TPSL legs must have distinct trigger types");
        }
    } else {
        // Without grouping, no item may carry TP/SL fields.
        for (const auto& item : items) {
            if (item.get("tpsl_type") || item.get("stop_price")) co_return fail_message("Arcus TPSL orders require grouping");
        }
    }
    // One timestamp serves the whole batch, so every item signature and the header share it.
    VORN_CO_TRY(ts, signing::timestamp_ns());
    json::Array bodies;
    std::string first_signature;
    // Only positionTpsl sets the flag passed to signed_order_payload for each item.
    const bool position = grouping && *grouping == "positionTpsl";
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto* object = items[i].if_object();
        if (!object) co_return fail_message(fill("Arcus {} item must be an object", list_name));
        ParamMap item_map;
        // Item fields are flattened to text: strings as they are, numbers by their original text,
        // booleans as true or false; arrays, objects and null fail. A repeated key keeps its last
        // value.
        for (std::size_t j = 0; j < object->size(); ++j) {
            const auto& v = object->value(j);
            std::string text;
            if (v.is_string()) {
                text = v.as_string();
            } else if (v.is_number()) {
                text = v.number_text();
            } else if (v.is_bool()) {
                text = v.as_bool() ? "true" : "false";
            } else {
                co_return fail_message(fill("Arcus {} field {} must be a scalar", list_name, object->key(j)));
            }
            item_map.insert_or_assign(object->key(j), std::move(text));
        }
        VORN_CO_TRY(order, co_await signed_order_payload(std::string(kind.item), std::move(item_map), ts, position));
        // The first item's signature becomes the X-Signature header; every body also keeps its own
        // signature field.
        if (i == 0) first_signature = order.signature;
        order.body.as_object().push_back("signature", json::Value(std::move(order.signature)));
        bodies.push_back(std::move(order.body));
    }
    // The batch body is the list under its name plus grouping when given, e.g.
    // {"orders":[...],"grouping":"entryTpsl"}.
    json::Object body;
    body.push_back(list_name, json::Value(std::move(bodies)));
    if (grouping) body.push_back("grouping", json::Value(*grouping));
    co_return trading_request(kind.path, json::Value(std::move(body)), ts, std::move(first_signature));
}

// Reads marketId from the market description as an unsigned 64-bit number; a missing or
// non-integer id fails as a decode error.
Task<std::uint64_t> ArcusClient::market_id(std::string market) const {
    VORN_CO_TRY(info, co_await market_info(std::move(market)));
    const auto* id = info.get("marketId");
    auto n = id ? id->as_u64() : std::nullopt;
    if (!n) co_return fail(VornError::decode("Arcus marketId is missing"));
    co_return *n;
}

// Needs the signing key as well as the wallet address because it signs the legacy message itself
// instead of using signed_order_payload. address and accountIndex go into every body.
Task<http::HttpRequest> ArcusClient::account_request(const Operation& op, Params pairs) const {
    const std::string_view name = op.name;
    if (!wallet_address_) co_return fail_message("Arcus wallet address is required for trading");
    if (!key_) co_return fail_message("Arcus API signing key is required for trading");
    const ParamMap map = params::collect(pairs);
    // A name-ordered map, so the keys come out sorted when copied into the JSON object.
    std::map<std::string, json::Value, std::less<>> body;
    body.emplace("address", json::Value(*wallet_address_));
    body.emplace("accountIndex", json::Value::from_u64(account_index_));
    // True when every given parameter is in the allowed list; an empty map passes.
    const auto only = [&](std::initializer_list<std::string_view> allowed) {
        return std::all_of(map.begin(), map.end(), [&](const auto& kv) {
            return std::find(allowed.begin(), allowed.end(), kv.first) != allowed.end();
        });
    };
    const std::string* symbol = params::find(map, "product_symbol");
    // Here the market lookup and the valid_until parse run before the unknown-parameter check, so
    // an extra parameter is reported only after those succeed.
    if (name == "cancel_all_orders") {
        if (symbol) {
            VORN_CO_TRY(id, co_await market_id(*symbol));
            body.emplace("marketId", json::Value::from_u64(id));
        }
        if (const std::string* until = params::find(map, "valid_until")) {
            auto n = exchange::parse_u64(*until);
            if (!n) co_return fail_message("invalid Arcus valid_until epoch ms");
            body.emplace("validUntil", json::Value::from_u64(*n));
        }
        if (!only({"product_symbol", "valid_until"})) co_return fail_message("unknown Arcus cancel_all_orders parameter");
    } else if (name == "schedule_cancel" || name == "disarm_scheduled_cancel") {
        if (!only({"time", "product_symbol"})) co_return fail_message("unknown Arcus schedule_cancel parameter");
        if (symbol) {
            VORN_CO_TRY(id, co_await market_id(*symbol));
            body.emplace("marketId", json::Value::from_u64(id));
        }
        // The deadline is in microseconds and is compared with the clock divided by 1000;
        // 5,000,000 to 300,000,000 µs is 5 seconds to 5 minutes ahead. Example: at now =
        // 1,000,000,000 µs, deadlines 1,005,000,000 through 1,300,000,000 pass.
        if (name == "schedule_cancel") {
            VORN_CO_TRY(time_text, params::required(map, "time"));
            auto deadline = exchange::parse_u64(time_text);
            if (!deadline) co_return fail_message("invalid Arcus deadline epoch microseconds");
            VORN_CO_TRY(now_ns, signing::timestamp_ns());
            const std::uint64_t now = now_ns / 1000;
            if (*deadline < now) co_return fail_message("Arcus deadline must be in the future");
            if (*deadline - now < 5000000 || *deadline - now > 300000000) {
                co_return fail_message("Arcus deadline must be 5 seconds to 5 minutes in the future");
            }
            body.emplace("time", json::Value::from_u64(*deadline));
        } else if (params::find(map, "time")) {
            co_return fail_message("Arcus disarm_scheduled_cancel must omit time");
        }
    } else if (name == "set_leverage") {
        if (!only({"leverage", "isolated", "product_symbol"})) co_return fail_message("unknown Arcus set_leverage parameter");
        VORN_CO_TRY(product, params::required(map, "product_symbol"));
        VORN_CO_TRY(id, co_await market_id(product));
        VORN_CO_TRY(leverage_text, params::required(map, "leverage"));
        auto leverage = exchange::parse_u64(leverage_text);
        // Values above 65535 are rejected as invalid before the 1..1000 range check gives its own
        // message.
        if (!leverage || *leverage > 65535) co_return fail_message("invalid Arcus leverage");
        if (*leverage < 1 || *leverage > 1000) co_return fail_message("Arcus leverage must be in 1..=1000");
        body.emplace("marketId", json::Value::from_u64(id));
        body.emplace("leverage", json::Value::from_u64(*leverage));
        if (const std::string* isolated = params::find(map, "isolated")) {
            if (*isolated != "true" && *isolated != "false") co_return fail_message("Arcus isolated must be true or false");
            body.emplace("isolated", json::Value(*isolated == "true"));
        }
    } else {
        if (!only({"amount", "product_symbol"})) co_return fail_message("unknown Arcus adjust_isolated_margin parameter");
        VORN_CO_TRY(product, params::required(map, "product_symbol"));
        VORN_CO_TRY(id, co_await market_id(product));
        VORN_CO_TRY(amount, params::required(map, "amount"));
        // One leading minus is allowed, the rest must be a nonzero decimal, and the original text,
        // sign included, is sent. Example: "-0.5" checks "0.5" (units 5) and sends "-0.5"; "-0"
        // fails as zero.
        std::string_view unsigned_part = amount;
        if (unsigned_part.starts_with('-')) unsigned_part.remove_prefix(1);
        VORN_CO_TRY(parts, params::decimal_parts(unsigned_part));
        if (parts.first == 0) co_return fail_message("Arcus isolated margin amount must be nonzero");
        body.emplace("marketId", json::Value::from_u64(id));
        body.emplace("amount", json::Value(amount));
    }
    json::Object object;
    for (auto& [k, v] : body) object.push_back(k, std::move(v));
    // Taken after every market lookup; the same value goes into the signed message and
    // X-Timestamp.
    VORN_CO_TRY(ts, signing::timestamp_ns());
    VORN_CO_TRY(message, signing::legacy_signing_message(ts, op.action, object));
    VORN_CO_TRY(signature, signing::sign_hex(*key_, message));
    co_return trading_request(op.path, json::Value(std::move(object)), ts, std::move(signature));
}

// Builds the same request as the HTTP path, then repackages it as a socket frame. The JSON body,
// with address set, becomes the payload. The path without its /v1/ prefix becomes the type, e.g.
// /v1/setLeverage becomes setLeverage, and the three auth headers become fields. The result is
// {"type":"post","id":...,"request":{...}}.
Task<json::Value> ArcusClient::sign_websocket_request(std::uint64_t id, std::string name, Params pairs) const {
    VORN_CO_TRY(request, co_await build_private_request(std::move(name), std::move(pairs)));
    json::Value payload = *request.json_body();
    payload.as_object().insert_or_assign("address", json::Value(*wallet_address_));
    std::string_view action = request.path;
    while (action.starts_with("/v1/")) action.remove_prefix(4);
    json::Object inner;
    inner.push_back("type", json::Value(action));
    inner.push_back("payload", std::move(payload));
    inner.push_back("apiKey", json::Value(request.headers.at("X-API-Key")));
    inner.push_back("timestamp", json::Value(request.headers.at("X-Timestamp")));
    inner.push_back("signature", json::Value(request.headers.at("X-Signature")));
    json::Object frame;
    frame.push_back("type", json::Value("post"));
    frame.push_back("id", json::Value::from_u64(id));
    frame.push_back("request", json::Value(std::move(inner)));
    co_return json::Value(std::move(frame));
}

}  // namespace vorn::exchanges::arcus
