// The field-schema endpoints (tables/field_schemas.json): contract
// self-trade-prevention groups, rebate and affiliate queries, spot
// withdrawals and the internal transfer, each checked field by field; and
// the contract batch order, checked element by element.

#include <vector>

#include "decimal/decimal.hpp"
#include "error/text.hpp"
#include "exchanges/mexc/client.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::mexc {

namespace {

Result<json::Value> encode_field(const exchange::table::Row& row, const exchange::table::Field& field,
                                 std::string_view text) {
    VORN_TRY(encoded, field.spec.encode(text));
    (void)encoded;
    if (field.kind == "int") {
        if (!params::parse_unsigned(text)) return fail(params::invalid(fill("{} requires an unsigned integer", field.name)));
        return json::Value(std::string(text));
    }
    if (field.kind == "array") {
        auto parsed = json::parse_raw(text);
        const json::Array* list = parsed ? parsed->if_array() : nullptr;
        bool integers = list != nullptr;
        if (list) {
            for (const auto& element : *list) {
                if (!element.is_number() || !params::parse_unsigned(element.number_text())) integers = false;
            }
        }
        if (!integers) return fail(params::invalid("blacklist requires integer UIDs"));
        const std::size_t minimum = row.name == "create_contract_stp_group" ? 2 : 1;
        if (list->size() < minimum) {
            return fail(params::invalid("create STP group requires at least two UIDs; update requires a nonempty list"));
        }
        return std::move(*parsed);
    }
    return json::Value(std::string(text));
}

Result<json::Value> batch_orders(const MexcParams& p) {
    VORN_TRY_VOID(p.ensure_allowed({"orders"}));
    VORN_TRY(orders, p.json_required("orders"));
    const json::Array* list = orders.if_array();
    if (!list || list->empty() || list->size() > 50) return fail(params::invalid("orders requires 1..50 objects"));
    for (const auto& element : *list) {
        const json::Object* order = element.if_object();
        if (!order) return fail(params::invalid("each order must be an object"));
        for (std::string_view key : {"symbol", "price", "vol", "side", "type", "openType", "stpMode"}) {
            if (!order->contains(key)) return fail(params::invalid(fill("{} is required", key)));
        }
        const std::string* symbol = order->find("symbol")->if_string();
        if (!symbol || text::blank(*symbol)) return fail(params::invalid("symbol must be a nonempty native symbol"));
        const std::string* vol = order->find("vol")->if_string();
        if (!vol || !decimal::is_positive_plain_decimal(*vol)) {
            return fail(params::invalid("vol requires a positive plain decimal string"));
        }
        const auto integer = [&](std::string_view key) -> std::optional<std::int64_t> {
            const json::Value* v = order->find(key);
            if (!v || !v->is_number()) return std::nullopt;
            return v->as_i64();
        };
        const std::string* price = order->find("price")->if_string();
        if (!price) return fail(params::invalid("price requires a decimal string"));
        const bool market = integer("type") == 5;
        if (!decimal::is_positive_plain_decimal(*price) && !(market && *price == "0")) {
            return fail(params::invalid("price requires a positive decimal or 0 for market orders"));
        }
        const auto in = [&](std::string_view key, std::int64_t low, std::int64_t high) {
            const auto v = integer(key);
            return v && *v >= low && *v <= high;
        };
        if (!in("side", 1, 4)) return fail(params::invalid("invalid side"));
        if (!in("type", 1, 5)) return fail(params::invalid("invalid type"));
        if (!in("openType", 1, 2)) return fail(params::invalid("invalid openType"));
        if (!in("stpMode", 0, 3)) return fail(params::invalid("invalid stpMode"));
        const auto side = integer("side");
        if ((side == 1 || side == 3) && !in("leverage", 1, std::numeric_limits<std::int64_t>::max())) {
            return fail(params::invalid("opening orders require positive integer leverage"));
        }
    }
    return orders;
}

}  // namespace

const exchange::table::Table& field_schema_table() {
    static const auto& table = exchange::table::exchange_table(kExchange, "field_schemas");
    return table;
}

Served MexcClient::field_schema_request(const Entry& entry, Params params) const {
    const MexcParams p(params);
    if (!entry.row) {
        VORN_CO_TRY(orders, batch_orders(p));
        co_return co_await contract_post_json("/api/v1/private/order/submit_batch", std::move(orders));
    }
    const exchange::table::Row& row = *entry.row;
    std::vector<std::string_view> allowed;
    for (const auto& field : row.fields) allowed.push_back(field.name);
    VORN_CO_TRY_VOID(p.ensure_allowed(allowed));
    json::Object body;
    for (const auto& field : row.fields) {
        if (field.required) {
            VORN_CO_TRY(value, p.required(field.name));
            if (text::blank(value)) co_return fail(params::invalid(fill("{} is required", field.name)));
        }
        const auto value = p.get(field.name);
        if (!value) continue;
        VORN_CO_TRY(encoded, encode_field(row, field, *value));
        body.insert_or_assign(std::string(field.name), std::move(encoded));
    }
    VORN_CO_TRY_VOID(params::validate_u64_range(params, "recvWindow", 1, 60000));
    if (auto amount = p.get("amount"); amount && !decimal::is_positive_plain_decimal(*amount)) {
        co_return fail(params::invalid("amount requires a positive plain decimal string"));
    }
    if (row.method == HttpMethod::Post && row.path.starts_with("/api/v1/")) {
        co_return co_await contract_post_json(std::string(row.path), json::Value(std::move(body)));
    }
    co_return co_await request(row.method, row.path.starts_with("/api/v3/"), std::string(row.path), p.only(allowed),
                               std::nullopt, true);
}

}  // namespace vorn::exchanges::mexc
