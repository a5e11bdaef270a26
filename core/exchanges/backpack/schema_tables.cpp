// The borrow-lend, prediction and vault tables (tables/schema_*.json): each
// row's fields are the parameters (key, kind, required, choices), checked
// and placed field by field by the table engine. A GET row sends and signs
// the values as the caller wrote them; POST and DELETE rows send typed JSON
// (numbers and booleans) and sign the texts of that JSON.

#include <algorithm>

#include "decimal/decimal.hpp"
#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/backpack/client.hpp"
#include "kit/schema/schema.hpp"
#include "kit/table/engine.hpp"

namespace vorn::exchanges::backpack {

namespace {

using exchange::table::Field;
using exchange::table::Step;

constexpr std::uint64_t kMaxVaultId = 4294967295u;

constexpr exchange::ParamTexts kSchemaTexts{
    .unknown = kParamTexts.unknown,
    .duplicate = kParamTexts.duplicate,
    .blank = kParamTexts.blank,
    .missing = "{} is required",
    .one_of = "invalid {}",
    .invalid = kParamTexts.invalid,
};

// The names (an unknown, blank or repeated one refused pair by pair), then
// each field in row order: presence, choices, then its kind.
constexpr Step kOrder[] = {Step::Check, Step::Fields};
constexpr exchange::table::SendOptions kOptions{.names = {.blanks = true}, .order = kOrder};

// The pairs as given and the same values typed as JSON.
struct SchemaCall {
    Params pairs;
    json::Value object{json::Object()};
};

// One field's JSON value. Vault rows take their values as they are; the
// others pass the schema engine's check of their kind first.
Result<json::Value> typed_value(const Row& row, const Field& field, std::string_view value) {
    if (row.text("family") != "vault") VORN_TRY_VOID(schema::encode(field.name, value, field.kind));
    json::Value typed;
    if (field.kind == "int") {
        auto n = exchange::parse_u64(value);
        if (!n) return fail_message("invalid unsigned integer");
        typed = json::Value::from_u64(*n);
    } else if (field.kind == "bool") {
        if (value != "true" && value != "false") return fail_message("invalid boolean");
        typed = json::Value(value == "true");
    } else {
        typed = json::Value(value);
    }
    if ((field.name == "quantity" || field.name == "vaultTokenQuantity") && !decimal::is_positive_plain_decimal(value)) {
        return fail_message("quantity must be positive");
    }
    if (field.name == "vaultId") {
        auto n = exchange::parse_u64(value);
        if (!n || *n > kMaxVaultId) return fail_message("vaultId must be uint32");
    }
    return typed;
}

// The client as the table engine sees a schema row.
struct SchemaRows {
    const BackpackClient& client;

    const exchange::ParamTexts& param_texts() const { return kSchemaTexts; }
    Status check(const Row& row, const exchange::ParamView& params) const {
        return BackpackParams(params.pairs()).ensure_allowed(row.accepts);
    }
    SchemaCall start(const Row&, const exchange::ParamView&) const { return {}; }
    Status place(SchemaCall& call, const Row& row, const Field& field, std::string_view value, bool) const {
        VORN_TRY(typed, typed_value(row, field, value));
        call.pairs.emplace_back(std::string(field.name), std::string(value));
        call.object.as_object().insert_or_assign(std::string(field.name), std::move(typed));
        return {};
    }

    // A GET sends and signs the pairs; POST and DELETE the typed object.
    boost::asio::awaitable<Result<ValidatedResponse>> execute(const Row& row, SchemaCall call) const {
        std::string path(row.path);
        if (row.is_public()) co_return co_await client.public_get(std::move(path), std::move(call.pairs));
        std::string instruction(row.text("instruction"));
        if (row.method == HttpMethod::Post) {
            co_return co_await client.private_post_value(std::move(instruction), std::move(path),
                                                         std::move(call.object));
        }
        if (row.method == HttpMethod::Get) {
            co_return co_await client.private_get(std::move(instruction), std::move(path), std::move(call.pairs));
        }
        co_return co_await client.private_delete_value(std::move(instruction), std::move(path),
                                                       std::move(call.object));
    }
};

}  // namespace

boost::asio::awaitable<Result<ValidatedResponse>> BackpackClient::schema_request(const Entry& entry,
                                                                                 Params params) const {
    const SchemaRows rows{*this};
    VORN_CO_TRY(call, exchange::table::prepare(rows, *entry.row, params, kOptions));
    co_return co_await rows.execute(*entry.row, std::move(call));
}

}  // namespace vorn::exchanges::backpack
