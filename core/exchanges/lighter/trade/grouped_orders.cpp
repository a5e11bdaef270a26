// Grouped orders (type 28): OTO, OCO and OTOCO groups of two or three linked
// orders on one perpetual market, signed as one transaction.

#include <array>
#include <optional>
#include <set>
#include <string>

#include "error/text.hpp"
#include "exchanges/lighter/trade.hpp"
#include "json/walk.hpp"

namespace vorn::exchanges::lighter {

namespace trade {

namespace grouped_orders {

// Every grouped-order failure is reported with the "Lighter grouped orders:" prefix, including
// reader errors wrapped at the draft step.
VornError invalid(std::string_view message) {
    return VornError::message(fill("Lighter grouped orders: {}", message));
}

namespace {

// One order of the group as read from JSON. The field widths match what read_member accepts, for
// example a u32 price and a u8 order type.
struct GroupOrder {
    std::int64_t market_index = 0;
    std::int64_t client_order_index = 0;
    std::int64_t base_amount = 0;
    std::uint32_t price = 0;
    bool is_ask = false;
    std::uint8_t order_type = 0;
    std::uint8_t time_in_force = 0;
    bool reduce_only = false;
    std::uint32_t trigger_price = 0;
    std::optional<std::int64_t> order_expiry;
};

// Field names in record order. A name's position is its case in read_member and its slot in the
// array form of a record. In the object form only the first seven are required.
constexpr std::array<std::string_view, 10> kKeys = {"market_index", "client_order_index", "base_amount", "price",
                                                    "is_ask",       "order_type",         "time_in_force", "reduce_only",
                                                    "trigger_price", "order_expiry"};

// Keeps every member of an object, repeated keys included, so that the
// reader can refuse them.
struct KeepAllSink {
    using Node = json::Value;
    using ArrayBuilder = json::Array;
    using ObjectBuilder = json::Object;
    Node null() { return json::Value(); }
    Node boolean(bool b) { return json::Value(b); }
    Node number(std::string_view t) { return json::Value::number(std::string(t)); }
    Node string(std::string_view s) { return json::Value(std::string(s)); }
    ArrayBuilder begin_array() { return json::Array(); }
    bool push(ArrayBuilder& a, Node&& n) {
        a.push_back(std::move(n));
        return true;
    }
    Node end_array(ArrayBuilder&& a) { return json::Value(std::move(a)); }
    ObjectBuilder begin_object() { return json::Object(); }
    // push_back appends even when a key repeats, so read_record still sees every copy and can
    // report "duplicate field".
    bool set(ObjectBuilder& o, std::string_view k, Node&& n) {
        o.push_back(std::string(k), std::move(n));
        return true;
    }
    Node end_object(ObjectBuilder&& o) { return json::Value(std::move(o)); }
    void drop(Node&&) {}
};

// The value as a reader's message names it: integer `5`, string "x", ...
std::string unexpected(const json::Value& v) {
    switch (v.type()) {
        case json::Type::Null: return "null";
        case json::Type::Bool: return fill("boolean `{}`", v.as_bool() ? "true" : "false");
        case json::Type::Number: {
            const std::string& t = v.number_text();
            // Number text with no '.', 'e' or 'E' is named as an integer. For example, 5 gives
            // integer `5` and 5.0 gives floating point `5.0`.
            const bool integer = t.find_first_of(".eE") == std::string::npos;
            return fill(integer ? "integer `{}`" : "floating point `{}`", t);
        }
        case json::Type::String: {
            std::string out = "string ";
            // write_string adds the quotes and escapes, so the text "x" is named as string "x".
            json::write_string(out, v.as_string());
            return out;
        }
        case json::Type::Array: return "sequence";
        case json::Type::Object: return "map";
    }
    return "value";
}

using ReadError = std::string;

// Any number text with a fraction or an exponent is refused, so 1e2 fails even though its value is
// a whole number. Negative text is converted through i64 and checked against min, and any other
// text through u64 against max. For a u8, -1 fails (min 0) and 256 fails (max 255). Text that does
// not fit the conversion also fails.
template <class T>
std::expected<T, ReadError> read_int(const json::Value& v, std::string_view expected, std::int64_t min,
                                     std::uint64_t max) {
    if (!v.is_number() || v.number_text().find_first_of(".eE") != std::string::npos) {
        return std::unexpected(fill("invalid type: {}, expected {}", unexpected(v), expected));
    }
    const bool negative = !v.number_text().empty() && v.number_text()[0] == '-';
    if (negative) {
        auto n = v.as_i64();
        if (!n || *n < min) return std::unexpected(fill("invalid value: {}, expected {}", unexpected(v), expected));
        return static_cast<T>(*n);
    }
    auto n = v.as_u64();
    if (!n || *n > max) return std::unexpected(fill("invalid value: {}, expected {}", unexpected(v), expected));
    return static_cast<T>(*n);
}

std::expected<bool, ReadError> read_bool(const json::Value& v) {
    if (!v.is_bool()) return std::unexpected(fill("invalid type: {}, expected a boolean", unexpected(v)));
    return v.as_bool();
}

// With these bounds an i64 field accepts the full signed 64-bit range.
constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::uint64_t kI64Max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// Field i of a record from its JSON value.
std::optional<ReadError> read_member(GroupOrder& o, std::size_t i, const json::Value& v) {
    // take stores a successful read in the field, or returns the reader's message.
    auto take = [](auto r, auto& into) -> std::optional<ReadError> {
        if (!r) return r.error();
        into = *r;
        return std::nullopt;
    };
    switch (i) {
        case 0: return take(read_int<std::int64_t>(v, "i64", kI64Min, kI64Max), o.market_index);
        case 1: return take(read_int<std::int64_t>(v, "i64", kI64Min, kI64Max), o.client_order_index);
        case 2: return take(read_int<std::int64_t>(v, "i64", kI64Min, kI64Max), o.base_amount);
        case 3: return take(read_int<std::uint32_t>(v, "u32", 0, 4294967295ULL), o.price);
        case 4: return take(read_bool(v), o.is_ask);
        case 5: return take(read_int<std::uint8_t>(v, "u8", 0, 255), o.order_type);
        case 6: return take(read_int<std::uint8_t>(v, "u8", 0, 255), o.time_in_force);
        case 7: return take(read_bool(v), o.reduce_only);
        case 8: return take(read_int<std::uint32_t>(v, "u32", 0, 4294967295ULL), o.trigger_price);
        // order_expiry may be null, which leaves it unset, or any i64.
        case 9:
            if (v.is_null()) {
                o.order_expiry.reset();
                return std::nullopt;
            } else {
                std::int64_t e = 0;
                if (auto err = take(read_int<std::int64_t>(v, "i64", kI64Min, kI64Max), e)) return err;
                o.order_expiry = e;
                return std::nullopt;
            }
    }
    return std::nullopt;
}

// A record is either a 10-element array in kKeys order, which sets every field, or an object. In
// the object form an unknown key is refused with the full list of allowed names, a repeated key is
// refused, and absent trigger_price or order_expiry keep 0 or unset.
std::expected<GroupOrder, ReadError> read_record(const json::Value& v) {
    GroupOrder o;
    if (const json::Array* items = v.if_array()) {
        if (items->size() != kKeys.size()) {
            return std::unexpected(
                fill("invalid length {}, expected struct GroupOrder with 10 elements", std::to_string(items->size())));
        }
        for (std::size_t i = 0; i < kKeys.size(); ++i) {
            if (auto err = read_member(o, i, (*items)[i])) return std::unexpected(*err);
        }
        return o;
    }
    const json::Object* object = v.if_object();
    if (!object) return std::unexpected(fill("invalid type: {}, expected struct GroupOrder", unexpected(v)));
    std::array<bool, kKeys.size()> seen{};
    for (std::size_t m = 0; m < object->size(); ++m) {
        const std::string& key = object->key(m);
        std::size_t i = 0;
        while (i < kKeys.size() && kKeys[i] != key) ++i;
        if (i == kKeys.size()) {
            std::string expected;
            for (std::size_t k = 0; k < kKeys.size(); ++k) expected += fill(k ? ", `{}`" : "`{}`", kKeys[k]);
            return std::unexpected(fill("unknown field `{}`, expected one of {}", key, expected));
        }
        if (seen[i]) return std::unexpected(fill("duplicate field `{}`", key));
        seen[i] = true;
        if (auto err = read_member(o, i, object->value(m))) return std::unexpected(*err);
    }
    // Only market_index through reduce_only are required in the object form.
    for (std::size_t i = 0; i < 7; ++i) {
        if (!seen[i]) return std::unexpected(fill("missing field `{}`", kKeys[i]));
    }
    return o;
}

// json::walk uses KeepAllSink so that repeated keys reach read_record. The root must be an array,
// and the first bad record stops the read with its message.
std::expected<std::vector<GroupOrder>, ReadError> read_orders(std::string_view text) {
    KeepAllSink sink;
    std::string error;
    auto root = json::walk(sink, text, error);
    if (!root) return std::unexpected(error);
    const json::Array* items = root->if_array();
    if (!items) return std::unexpected(fill("invalid type: {}, expected a sequence", unexpected(*root)));
    std::vector<GroupOrder> out;
    out.reserve(items->size());
    for (const auto& item : *items) {
        auto order = read_record(item);
        if (!order) return std::unexpected(order.error());
        out.push_back(*order);
    }
    return out;
}

// Order types 2 and 3 count as take-profit, and 4 and 5 as stop-loss.
bool take_profit(std::uint8_t type) noexcept { return type == 2 || type == 3; }
bool stop_loss(std::uint8_t type) noexcept { return type == 4 || type == 5; }

// Two sibling orders must be one take-profit and one stop-loss, in either order, and their
// resolved expiries must be equal.
Status siblings(const GroupOrder& a, std::int64_t ea, const GroupOrder& b, std::int64_t eb) {
    const bool classes = (take_profit(a.order_type) && stop_loss(b.order_type)) ||
                         (stop_loss(a.order_type) && take_profit(b.order_type));
    if (!classes || ea != eb) return fail(invalid("siblings require one TP, one SL, and matching expiry"));
    return {};
}

// A child must be reduce-only with a type of 2 or more. Types above 5 were already refused when
// the orders were read in.
Status child_kind(const GroupOrder& o) {
    if (o.order_type < 2 || !o.reduce_only) return fail(invalid("children must be reduce-only TP/SL orders"));
    return {};
}

}  // namespace
}  // namespace grouped_orders

// Grouping 1, 2 and 3 are OTO, OCO and OTOCO. The orders are read, each is checked and gets its
// expiry resolved, the group's shape rules for that grouping are applied, and the orders are
// hashed into one digest.
Result<TxDraft> draft_grouped_orders(const LighterClient& client, const Params& params) {
    using namespace grouped_orders;
    const LighterParams p(params);
    VORN_TRY_VOID(p.optional_bool("price_protection"));
    VORN_TRY(grouping, p.required_u64_range("grouping_type", 1, 3));
    VORN_TRY(text, p.required("orders"));
    auto read = read_orders(text);
    if (!read) return fail(invalid(fill("invalid orders JSON: {}", read.error())));
    const std::vector<GroupOrder>& orders = *read;
    // OTOCO needs three orders; the other two groupings need exactly two.
    const std::size_t expected = grouping == 3 ? 3 : 2;
    if (orders.size() != expected) return fail(invalid("OTO/OCO require two orders; OTOCO requires three"));
    VORN_TRY(default_expiry, signing::order_expiry_ms());
    // The market comes from the first order and is checked as an index and as a perpetual market.
    // Every later order must name the same market.
    const std::int64_t market = orders[0].market_index;
    VORN_TRY_VOID(validate_market_index(market));
    VORN_TRY_VOID(client.validate_perps_market_index(market));

    std::vector<std::int64_t> expiries;
    std::set<std::int64_t> client_indexes;
    for (const GroupOrder& o : orders) {
        if (o.market_index != market) return fail(invalid("market indexes must match"));
        // Client order indexes run from 0 to 2^48-1. Nonzero indexes must be unique within the
        // group, but 0 may repeat.
        if (o.client_order_index < 0 || o.client_order_index > static_cast<std::int64_t>(kMax48) ||
            (o.client_order_index != 0 && !client_indexes.insert(o.client_order_index).second)) {
            return fail(invalid("client order indexes must be in range and unique"));
        }
        // The base amount must be from 0 to 2^48-1, the price nonzero, the type at most 5 and the
        // time in force at most 2.
        if (o.base_amount < 0 || o.base_amount > static_cast<std::int64_t>(kMax48) || o.price == 0 ||
            o.order_type > 5 || o.time_in_force > 2) {
            return fail(invalid("invalid amount, price, order type or time in force"));
        }
        // An explicit expiry other than -1 is used as given. If the expiry is absent, null or -1,
        // it becomes 0 for a market or limit order with time in force 0, and the default order
        // expiry otherwise. For example, a take-profit with no expiry gets the default.
        std::int64_t expiry = 0;
        if (o.order_expiry && *o.order_expiry != -1) {
            expiry = *o.order_expiry;
        } else if (o.order_type >= 2 || o.time_in_force != 0) {
            expiry = static_cast<std::int64_t>(default_expiry);
        }
        // Each order is checked as a perpetual (non-spot) order with its resolved expiry.
        VORN_TRY_VOID(validate_create_order(false, o.base_amount, o.order_type, o.time_in_force, o.reduce_only,
                                            o.trigger_price, expiry));
        expiries.push_back(expiry);
    }

    // OCO: both orders must be reduce-only TP/SL children with the same size and side, one
    // take-profit and one stop-loss. A nonzero first expiry must be matched by every order.
    if (grouping == 2) {
        for (std::size_t i = 0; i < orders.size(); ++i) {
            VORN_TRY_VOID(child_kind(orders[i]));
            if (expiries[0] != 0 && expiries[i] != expiries[0]) return fail(invalid("nonzero order expiries must match"));
        }
        if (orders[0].base_amount != orders[1].base_amount || orders[0].is_ask != orders[1].is_ask) {
            return fail(invalid("OCO orders require equal sizes and the same side"));
        }
        VORN_TRY_VOID(siblings(orders[0], expiries[0], orders[1], expiries[1]));
    } else {
        // OTO and OTOCO: the parent must be type 0 or 1. Its children must be reduce-only TP/SL
        // orders with size 0 on the opposite side, and in OTOCO the two children must also be
        // siblings.
        if (orders[0].order_type >= 2) return fail(invalid("parent must be a market or limit order"));
        for (std::size_t i = 1; i < orders.size(); ++i) {
            VORN_TRY_VOID(child_kind(orders[i]));
            if (orders[i].base_amount != 0 || orders[i].is_ask == orders[0].is_ask) {
                return fail(invalid("OTO/OTOCO children require zero size and opposite side"));
            }
            if (expiries[0] != 0 && expiries[i] != expiries[0]) return fail(invalid("nonzero order expiries must match"));
        }
        if (grouping == 3) VORN_TRY_VOID(siblings(orders[1], expiries[1], orders[2], expiries[2]));
    }

    VORN_TRY(ia, p.optional_u64("integrator_account_index"));
    VORN_TRY(taker, p.optional_u64("integrator_taker_fee"));
    VORN_TRY(maker, p.optional_u64("integrator_maker_fee"));
    VORN_TRY(skip, p.optional_u64("skip_nonce"));
    VORN_TRY(behavior, p.optional_u64("self_trade_behavior_mode"));
    VORN_TRY(equality, p.optional_u64("self_trade_equality_mode"));
    // Unlike the account drafts, grouped orders pass integrator fees and self-trade modes through,
    // with 0 when a value is absent.
    VORN_TRY(attributes, signing::attributes(ia.value_or(0), taker.value_or(0), maker.value_or(0), skip.value_or(0),
                                             signing::kNoCancelAllMarket, behavior.value_or(0), equality.value_or(0)));

    std::vector<lighter_crypto::OrderFields> vectors;
    json::Array members;
    constexpr std::array<std::string_view, 10> kPayloadKeys = {"MarketIndex", "ClientOrderIndex", "BaseAmount",
                                                               "Price",       "IsAsk",            "Type",
                                                               "TimeInForce", "ReduceOnly",       "TriggerPrice",
                                                               "OrderExpiry"};
    // Each order becomes one OrderFields vector in kPayloadKeys order. Its payload object is
    // written from that same vector, so the payload numbers match the hashed input, resolved
    // expiry included.
    for (std::size_t i = 0; i < orders.size(); ++i) {
        const GroupOrder& o = orders[i];
        const lighter_crypto::OrderFields v = {
            static_cast<std::uint64_t>(o.market_index), static_cast<std::uint64_t>(o.client_order_index),
            static_cast<std::uint64_t>(o.base_amount),  o.price,
            o.is_ask ? 1u : 0u,                         o.order_type,
            o.time_in_force,                            o.reduce_only ? 1u : 0u,
            o.trigger_price,                            static_cast<std::uint64_t>(expiries[i])};
        json::Object object;
        object.reserve(10);
        for (std::size_t k = 0; k < 10; ++k) object.push_back(std::string(kPayloadKeys[k]), json::Value::from_u64(v[k]));
        members.push_back(json::Value(std::move(object)));
        vectors.push_back(v);
    }
    // The orders enter the hashed fields only through this four-element digest. The fields are the
    // grouping type followed by the digest, five elements in all.
    VORN_TRY(hash, lighter_crypto::grouped_order_hash(vectors));
    TxDraft d;
    d.tx_type = 28;
    d.fields = {grouping, hash[0], hash[1], hash[2], hash[3]};
    d.members.push_back("GroupingType", json::Value::from_u64(grouping));
    d.members.push_back("Orders", json::Value(std::move(members)));
    d.attributes = std::move(attributes);
    return d;
}

}  // namespace trade

// The names are checked, the group is drafted, and the key index and account are read before the
// transaction is framed and signed.
boost::asio::awaitable<Result<LighterSignedTransaction>> LighterClient::sign_grouped_orders_from_params(
    const Params& params) const {
    const LighterParams p(params);
    VORN_CO_TRY_VOID(p.ensure_allowed(trade::allowed_names(*trade::find_tx_operation("create_grouped_orders"))));
    VORN_CO_TRY(draft, trade::draft_grouped_orders(*this, params));
    VORN_CO_TRY(key_index, signing_api_key_index(params));
    VORN_CO_TRY(account, private_account_index());
    co_return co_await trade::frame_and_sign(*this, std::move(draft), params, account, key_index);
}

}  // namespace vorn::exchanges::lighter
