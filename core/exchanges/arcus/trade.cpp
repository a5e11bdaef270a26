// One signed order: the market look-up, the exact tick and step arithmetic,
// the compact message (keys in byte order) signed with the API key, and the
// body of the place, modify or cancel endpoint.

#include <algorithm>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/arcus/client.hpp"
#include "exchanges/arcus/signing.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::arcus {

namespace {

constexpr std::uint64_t kDefaultGoodTil = 3456000000000ull;  // 40 days in microseconds
constexpr std::uint64_t kMinGoodTil = 2678400000000ull;      // 31 days

// Accepts 1 to 36 ASCII letters, digits, '-' or '_'. For example "ord_42-a" passes, while "" and
// "a b" fail. A valid id is both signed as "c" and sent as clientId.
bool client_order_id(std::string_view id) {
    return !id.empty() && id.size() <= 36 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

json::Value u64(std::uint64_t v) { return json::Value::from_u64(v); }

}  // namespace

// Fetches the full get_markets list on every call and returns the first entry that matches. A
// market matches by its decimal marketId or by its display name, with or without a "-SWAP" suffix,
// so "BTC-USD-SWAP" finds display name "BTC-USD". A missing or non-array "markets" field falls
// through to the unknown-market error.
Task<json::Value> ArcusClient::market_info(std::string market) const {
    VORN_CO_TRY(response, co_await public_request("get_markets", {}));
    if (const auto* markets = response.data.get("markets"); markets && markets->is_array()) {
        for (const auto& m : markets->as_array()) {
            const auto* id = m.get("marketId");
            // The input is compared with the id's decimal text, so "7" matches marketId 7 but "07"
            // does not.
            if (id && id->as_u64() && id->is_number() && std::to_string(*id->as_u64()) == market) co_return m;
            const auto* name = m.get("marketDisplayName");
            if (name && name->is_string() && (name->as_string() == market || name->as_string() + "-SWAP" == market)) {
                co_return m;
            }
        }
    }
    co_return fail_message(fill("unknown Arcus market: {}", market));
}

// The wallet address and signing key must be configured before any market look-up happens. ts is
// signed as "ct" and is also the base from which the good-til window is measured.
Task<SignedOrder> ArcusClient::signed_order_payload(std::string method, ParamMap map, std::uint64_t ts,
                                                     bool position_tpsl) const {
    if (!wallet_address_) co_return fail_message("Arcus wallet address is required for trading");
    if (!key_) co_return fail_message("Arcus API signing key is required for trading");
    VORN_CO_TRY(symbol, params::required(map, "product_symbol"));
    VORN_CO_TRY(market, co_await market_info(symbol));
    const auto* id_value = market.get("marketId");
    const auto market_id = id_value ? id_value->as_u64() : std::nullopt;
    if (!market_id) co_return fail(VornError::decode("Arcus marketId is missing"));

    std::map<std::string, json::Value, std::less<>> message;
    message.emplace("ad", json::Value(text::ascii_lower(*wallet_address_)));
    message.emplace("ai", u64(account_index_));
    message.emplace("ct", u64(ts));
    message.emplace("m", u64(*market_id));
    message.emplace("v", u64(1));

    const bool place = method == "place_order";
    const bool modify = method == "modify_order";
    if (!place && !modify && method != "cancel_order") {
        co_return fail_message(fill("unknown Arcus private method: {}", method));
    }
    json::Object body;
    body.push_back("address", json::Value(*wallet_address_));
    body.push_back("accountIndex", u64(account_index_));
    body.push_back("marketId", u64(*market_id));
    std::string path;
    // Cancel is signed as op 2 and needs only order_id. None of the side, price, quantity or
    // expiry checks apply to it.
    if (!place && !modify) {
        VORN_CO_TRY(order_id, params::required(map, "order_id"));
        message.emplace("id", json::Value(order_id));
        message.emplace("op", u64(2));
        body.push_back("kind", json::Value("orderId"));
        body.push_back("orderId", json::Value(order_id));
        body.push_back("timestamp", u64(ts));
        path = "/v1/cancelOrder";
    } else {
        const std::string* tpsl = params::find(map, "tpsl_type");
        // A TPSL leg is allowed only on place_order, and its type must be exactly TAKE_PROFIT or
        // STOP_LOSS (case-sensitive).
        if (tpsl && ((*tpsl != "TAKE_PROFIT" && *tpsl != "STOP_LOSS") || !place)) {
            co_return fail_message("invalid Arcus tpsl_type");
        }
        if ((tpsl != nullptr) != (params::find(map, "stop_price") != nullptr)) {
            co_return fail_message("Arcus tpsl_type and stop_price must be supplied together");
        }
        if (modify && params::find(map, "order_type")) co_return fail_message("Arcus modify_order does not accept order_type");
        VORN_CO_TRY(side_text, params::required(map, "side"));
        const std::string side = text::ascii_upper(side_text);
        if (side != "BUY" && side != "SELL") co_return fail_message("Arcus side must be BUY or SELL");
        const std::string* type_given = params::find(map, "order_type");
        const std::string order_type = text::ascii_upper(type_given ? *type_given : "LIMIT");
        if (order_type != "LIMIT" && order_type != "MARKET") co_return fail_message("Arcus supports LIMIT or MARKET orders");
        // place_order defaults to GTT, while modify_order must state its time in force.
        std::string tif_text = "GTT";
        if (modify) {
            VORN_CO_TRY(t, params::required(map, "time_in_force"));
            tif_text = t;
        } else if (const std::string* t = params::find(map, "time_in_force")) {
            tif_text = *t;
        }
        const std::string tif = text::ascii_upper(tif_text);
        static constexpr std::string_view kTifs[] = {"GTT", "FOK", "IOC", "ALO"};
        // The position in kTifs becomes the signed "t" value: GTT 0, FOK 1, IOC 2, ALO 3.
        // Reordering this array changes every signature.
        const auto tif_it = std::find(std::begin(kTifs), std::end(kTifs), tif);
        if (tif_it == std::end(kTifs)) co_return fail_message("unsupported Arcus time in force");
        // This rule applies only to place_order, because modify_order rejects order_type and so is
        // always treated as LIMIT.
        if (place && order_type == "MARKET" && tif != "IOC") co_return fail_message("Arcus MARKET orders require IOC");
        VORN_CO_TRY(price, params::required(map, "price"));
        VORN_CO_TRY(quantity, params::required(map, "quantity"));
        const auto* tick = market.get("tickSize");
        if (!tick || !tick->is_string()) co_return fail(VornError::decode("Arcus tickSize is missing"));
        const auto* step = market.get("stepSize");
        if (!step || !step->is_string()) co_return fail(VornError::decode("Arcus stepSize is missing"));
        // The price is signed as the integer ticks ("p") and sent as the original text. A price
        // that does not fit tickSize fails here.
        VORN_CO_TRY(ticks, params::exact_units(price, tick->as_string()));
        std::uint64_t steps = 0;
        // A position TPSL must carry quantity zero. steps then stays 0, and the minOrderSize and
        // minOrderNotional checks below are skipped.
        if (position_tpsl) {
            VORN_CO_TRY(order, params::compare_decimals(quantity, "0"));
            if (order != std::strong_ordering::equal) co_return fail_message("Arcus positionTpsl requires quantity zero");
        } else {
            VORN_CO_TRY(n, params::exact_units(quantity, step->as_string()));
            steps = n;
        }
        // Each size and notional limit is enforced only when the market supplies it as a string.
        if (const auto* min = market.get("minOrderSize"); min && min->is_string() && !position_tpsl) {
            VORN_CO_TRY(order, params::compare_decimals(quantity, min->as_string()));
            if (order == std::strong_ordering::less) co_return fail_message("Arcus quantity is below minOrderSize");
        }
        if (const auto* max = market.get("maxOrderSize"); max && max->is_string()) {
            VORN_CO_TRY(order, params::compare_decimals(quantity, max->as_string()));
            if (order == std::strong_ordering::greater) co_return fail_message("Arcus quantity exceeds maxOrderSize");
        }
        if (const auto* notional = market.get("minOrderNotional"); notional && notional->is_string() && !position_tpsl) {
            VORN_CO_TRY(below, params::decimal_product_below(price, quantity, notional->as_string()));
            if (below) co_return fail_message("Arcus order is below minOrderNotional");
        }
        std::optional<std::string> gtt_text;
        if (modify) {
            VORN_CO_TRY(g, params::required(map, "good_til_time"));
            gtt_text = g;
        } else if (const std::string* g = params::find(map, "good_til_time")) {
            gtt_text = *g;
        }
        // Without good_til_time the expiry is the default offset from ts / 1000. A supplied value
        // must parse as an unsigned 64-bit integer and must still reach the minimum offset.
        std::uint64_t good_til = ts / 1000 + kDefaultGoodTil;
        if (gtt_text) {
            auto n = exchange::parse_u64(*gtt_text);
            if (!n) co_return fail_message("invalid good_til_time");
            good_til = *n;
        }
        if (good_til < ts / 1000 + kMinGoodTil) co_return fail_message("Arcus good_til_time must be at least one month ahead");
        bool reduce_only = false;
        if (const std::string* r = params::find(map, "reduce_only")) {
            if (*r != "true" && *r != "false") co_return fail_message("Arcus reduce_only must be true or false");
            reduce_only = *r == "true";
        } else if (modify) {
            co_return fail_message("Arcus modify_order requires reduce_only");
        }
        // This guard keeps the multiplication by 1000 for the signed "g" from overflowing. The
        // body sends the unscaled good_til as text.
        if (good_til > UINT64_MAX / 1000) co_return fail_message("Arcus good_til_time overflow");
        message.emplace("g", u64(good_til * 1000));
        // op is 3 for modify, 4 for a TPSL place and 1 for a plain place; cancel uses 2 above.
        message.emplace("op", u64(modify ? 3 : tpsl ? 4 : 1));
        message.emplace("p", u64(ticks));
        message.emplace("q", u64(steps));
        message.emplace("r", u64(reduce_only ? 1 : 0));
        message.emplace("s", u64(side == "BUY" ? 0 : 1));
        message.emplace("t", u64(static_cast<std::uint64_t>(tif_it - std::begin(kTifs))));

        // Place and modify use different body fields. Place sends orderSide, orderType and a
        // numeric timestamp; modify sends side and a clientTime string.
        body.push_back(place ? "orderSide" : "side", json::Value(side));
        if (place) body.push_back("orderType", json::Value(order_type));
        body.push_back("quantity", json::Value(quantity));
        body.push_back("price", json::Value(price));
        body.push_back("timeInForce", json::Value(tif));
        body.push_back("goodTilTime", json::Value(std::to_string(good_til)));
        if (place) {
            body.push_back("timestamp", u64(ts));
        } else {
            body.push_back("clientTime", json::Value(std::to_string(ts)));
        }
        body.push_back("reduceOnly", json::Value(reduce_only));
        // A TPSL leg must be reduce-only, and its stop price must fit tickSize just as the price
        // does. stopPrice goes only into the body, never into the signed message.
        if (tpsl) {
            if (!reduce_only) co_return fail_message("Arcus TPSL legs require reduce_only=true");
            VORN_CO_TRY(stop, params::required(map, "stop_price"));
            VORN_CO_TRY_VOID(params::exact_units(stop, tick->as_string()));
            body.push_back("tpslType", json::Value(*tpsl));
            body.push_back("stopPrice", json::Value(stop));
        }
        const std::string* client_id = params::find(map, "client_order_id");
        if (client_id) {
            if (!client_order_id(*client_id)) co_return fail_message("invalid Arcus client_order_id");
            message.emplace("c", json::Value(*client_id));
            body.push_back("clientId", json::Value(*client_id));
        }
        if (modify) {
            const std::string* order_id = params::find(map, "order_id");
            // For modify, the order is identified by exactly one of order_id or client_order_id.
            // Supplying both, or neither, fails.
            if ((order_id != nullptr) == (client_id != nullptr)) {
                co_return fail_message("Arcus modify_order requires exactly one of order_id or client_order_id");
            }
            if (order_id) {
                if (order_id->empty()) co_return fail_message("Arcus order_id is empty");
                message.emplace("id", json::Value(*order_id));
                body.push_back("orderId", json::Value(*order_id));
            }
            path = "/v1/modifyOrder";
        } else {
            path = "/v1/placeOrder";
        }
    }
    // The sorted entries are copied in order into an object whose dumped text is what gets signed.
    // Any change to key names, value types or order therefore changes the signature.
    json::Object compact;
    for (auto& [k, v] : message) compact.push_back(k, std::move(v));
    const std::string text = json::Value(std::move(compact)).dump();
    VORN_CO_TRY(signature, signing::sign_hex(*key_, text));
    // The signature, body and endpoint path are returned together; sending them is left to the
    // caller.
    co_return SignedOrder{std::move(signature), json::Value(std::move(body)), std::move(path)};
}

}  // namespace vorn::exchanges::arcus
