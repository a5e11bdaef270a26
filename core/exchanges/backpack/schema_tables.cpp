// The borrow-lend, prediction and vault tables (tables/schema_*.json): each
// row's fields are the parameters (key, kind, required, choices). A GET row
// sends and signs the values as the caller wrote them; POST and DELETE rows
// send typed JSON (numbers and booleans) and sign the texts of that JSON.

#include <algorithm>

#include "decimal/decimal.hpp"
#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/backpack/client.hpp"
#include "kit/schema/schema.hpp"

namespace vorn::exchanges::backpack {

namespace {

constexpr std::uint64_t kMaxVaultId = 4294967295u;

// One field's value: its pair as given and its JSON value.
Result<json::Value> typed_value(const exchange::table::Field& field, std::string_view value, bool encode) {
    if (value.empty()) return fail_message(fill("invalid {}", field.name));
    if (!field.choices.empty() &&
        std::find(field.choices.begin(), field.choices.end(), value) == field.choices.end()) {
        return fail_message(fill("invalid {}", field.name));
    }
    if (encode) VORN_TRY_VOID(schema::encode(field.name, value, field.kind));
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

}  // namespace

boost::asio::awaitable<Result<ValidatedResponse>> BackpackClient::schema_request(const Entry& entry,
                                                                                 Params params) const {
    const Row& row = *entry.row;
    const BackpackParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed(row.accepts));
    // Vault rows take their values as they are; the others pass the schema
    // engine's check of their kind first.
    const bool encode = row.text("family") != "vault";
    Params pairs;
    json::Value object{json::Object()};
    for (const auto& field : row.fields) {
        auto value = view.get(field.name);
        if (!value) {
            if (field.required) co_return fail_message(fill("{} is required", field.name));
            continue;
        }
        VORN_CO_TRY(typed, typed_value(field, *value, encode));
        pairs.emplace_back(std::string(field.name), std::string(*value));
        object.as_object().insert_or_assign(std::string(field.name), std::move(typed));
    }
    std::string path(row.path);
    if (row.is_public()) co_return co_await public_get(std::move(path), std::move(pairs));
    std::string instruction(row.text("instruction"));
    if (row.method == HttpMethod::Post) {
        co_return co_await private_post_value(std::move(instruction), std::move(path), std::move(object));
    }
    if (row.method == HttpMethod::Get) {
        co_return co_await private_get(std::move(instruction), std::move(path), std::move(pairs));
    }
    co_return co_await private_delete_value(std::move(instruction), std::move(path), std::move(object));
}

}  // namespace vorn::exchanges::backpack
