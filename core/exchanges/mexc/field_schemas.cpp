// The field-schema endpoints (tables/field_schemas.json): contract
// self-trade-prevention groups, rebate and affiliate queries, spot
// withdrawals and the internal transfer, through the table engine: the row's
// names, then each field in table order (presence, a blank required value,
// then its encoding), then the receive window and amount rules; and the
// contract batch order, checked element by element. An array field's own
// member "min_items" is the fewest elements it takes (default 1).

#include "decimal/decimal.hpp"
#include "error/text.hpp"
#include "exchanges/mexc/client.hpp"
#include "kit/table/engine.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::mexc {

namespace {

using exchange::table::Field;
using exchange::table::Row;
using exchange::table::Step;

constexpr exchange::ParamTexts kRowTexts{
    .unknown = kParamTexts.unknown,
    .blank = "MEXC: {} is required",
    .missing = kParamTexts.missing,
    .invalid = kParamTexts.invalid,
};
// A blank value is refused only for a required field.
bool blank_allowed(const Row& row, std::string_view name) {
    const Field* f = row.field(name);
    return !f || !f->required;
}
constexpr Step kOrder[] = {Step::Unknown, Step::Fields, Step::Rules};
constexpr exchange::table::SendOptions kOptions{.names = {.blank_allowed = blank_allowed}, .order = kOrder};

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
        const json::Value& source = row.source->get("fields")->as_array()[&field - row.fields.data()];
        const json::Value* min_items = source.get("min_items");
        const std::uint64_t minimum = min_items ? min_items->as_u64().value_or(1) : 1;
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

// The client as the table engine sees it: the JSON body its fields make.
struct FieldSchemaRows {
    const exchange::ParamTexts& param_texts() const { return kRowTexts; }
    Status rules(const Row&, const exchange::ParamView& view) const {
        VORN_TRY_VOID(params::validate_u64_range(view.pairs(), "recvWindow", 1, 60000));
        if (auto amount = view.get("amount"); amount && !decimal::is_positive_plain_decimal(*amount)) {
            return fail(params::invalid("amount requires a positive plain decimal string"));
        }
        return {};
    }
    json::Object start(const Row&, const exchange::ParamView&) const { return {}; }
    Status place(json::Object& body, const Row& row, const Field& field, std::string_view value, bool) const {
        VORN_TRY(encoded, encode_field(row, field, value));
        body.insert_or_assign(std::string(field.name), std::move(encoded));
        return {};
    }
};

}  // namespace

const exchange::table::Table& field_schema_table() {
    static const auto& table = exchange::table::exchange_table(kExchange, "field_schemas");
    return table;
}

Served MexcClient::field_schema_request(const Entry& entry, Params params) const {
    if (!entry.row) {
        VORN_CO_TRY(orders, batch_orders(MexcParams(params)));
        co_return co_await contract_post_json("/api/v1/private/order/submit_batch", std::move(orders));
    }
    const Row& row = *entry.row;
    VORN_CO_TRY(body, exchange::table::prepare(FieldSchemaRows{}, row, params, kOptions));
    if (row.method == HttpMethod::Post && row.path.starts_with("/api/v1/")) {
        co_return co_await contract_post_json(std::string(row.path), json::Value(std::move(body)));
    }
    co_return co_await request(row.method, row.path.starts_with("/api/v3/"), std::string(row.path), std::move(params),
                               std::nullopt, true);
}

}  // namespace vorn::exchanges::mexc
