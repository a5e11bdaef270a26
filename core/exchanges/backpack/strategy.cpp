// The strategy routes of tables/routes.json: creating, querying and
// cancelling scheduled strategies and reading their history. Checks run in
// passes over a row's fields (the route's value check, names, ranges,
// choices, booleans, decimals), then the row's own rules.

#include "decimal/decimal.hpp"
#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "kit/table/request.hpp"
#include "exchanges/backpack/client.hpp"
#include "exchanges/backpack/rules.hpp"
#include "kit/schema/tables.hpp"

namespace vorn::exchanges::backpack {

namespace strategy {

// "Backpack strategy: {}"
VornError invalid(std::string_view message) { return VornError::message(fill("Backpack strategy: {}", message)); }

}  // namespace strategy

namespace {

bool is_symbol_name(std::string_view name) { return name == "product_symbol" || name == "symbol"; }

Status check_strategy(const Row& row, const BackpackParams& p) {
    schema::Route route;
    for (const auto& field : row.fields) route.fields.push_back(field.name);
    VORN_TRY_VOID(route.validate([&](std::string_view name) { return p.get(name); }));
    VORN_TRY_VOID(p.ensure_allowed(row.accepts, rules::names_with(row, "repeat")));
    for (std::size_t i = 0; i < row.fields.size(); ++i) {
        if (row.fields[i].kind == "uint") VORN_TRY_VOID(rules::check_field(row, i, p));
    }
    if (const auto* market = row.field("marketType")) VORN_TRY_VOID(p.values_one_of("marketType", market->choices));
    for (const auto& field : row.fields) {
        if (field.name != "marketType" && !field.choices.empty()) {
            VORN_TRY_VOID(p.optional_one_of(field.name, field.choices));
        }
    }
    for (std::size_t i = 0; i < row.fields.size(); ++i) {
        if (row.fields[i].kind == "bool") VORN_TRY_VOID(rules::check_field(row, i, p));
    }
    for (std::string_view name : rules::names_with(row, "positive")) {
        auto value = p.get(name);
        if (value && !decimal::is_positive_plain_decimal(*value)) {
            return fail(strategy::invalid("quantity, price and slippageTolerance must be positive decimals"));
        }
    }
    for (std::string_view name : row.texts("needs")) VORN_TRY_VOID(p.required(name));
    if (auto pair = row.texts("multiple_of"); pair.size() == 2) {
        auto duration = p.get(pair[0]);
        auto interval = p.get(pair[1]);
        if (duration && interval && *exchange::parse_u64(*duration) % *exchange::parse_u64(*interval) != 0) {
            return fail(strategy::invalid("duration must be a multiple of interval"));
        }
    }
    if (row.flag("post_only_gtc") && p.flag("postOnly") == true) {
        if (auto tif = p.get("timeInForce"); tif && *tif != "GTC") return fail(strategy::invalid("postOnly requires GTC"));
    }
    VORN_TRY_VOID(exchange::table::check_groups(row, p));
    return {};
}

}  // namespace

boost::asio::awaitable<Result<ValidatedResponse>> BackpackClient::strategy_request(const Entry& entry,
                                                                                   Params params) const {
    const Row& row = *entry.row;
    const BackpackParams view(params);
    VORN_CO_TRY_VOID(check_strategy(row, view));
    std::optional<std::string> symbol;
    std::optional<std::string_view> given;
    if (row.text("symbol") == "required") {
        VORN_CO_TRY(required, view.required_any({"product_symbol", "symbol"}));
        given = required;
    } else {
        given = view.get_any({"product_symbol", "symbol"});
    }
    if (given) {
        VORN_CO_TRY(mapped, exchange_symbol(*given));
        symbol = std::move(mapped);
    }

    std::string instruction(row.text("instruction"));
    std::string path(row.path);
    std::vector<std::string_view> strings, flags, numbers;
    for (const auto& field : row.fields) {
        if (is_symbol_name(field.name)) continue;
        (field.kind == "bool" ? flags : field.kind == "uint" ? numbers : strings).push_back(field.name);
    }
    if (row.method == HttpMethod::Get) {
        std::vector<std::string_view> sent;
        for (const auto& field : row.fields) {
            if (!is_symbol_name(field.name)) sent.push_back(field.name);
        }
        Params query = view.only(sent);
        if (symbol) query.emplace_back("symbol", std::move(*symbol));
        co_return co_await private_get(std::move(instruction), std::move(path), std::move(query));
    }
    json::Value body = view.body(strings, {}, flags);
    for (std::string_view name : numbers) {
        if (auto value = view.get(name)) {
            body.as_object().insert_or_assign(std::string(name), json::Value::from_u64(*exchange::parse_u64(*value)));
        }
    }
    if (symbol) body.as_object().insert_or_assign("symbol", json::Value(std::move(*symbol)));
    if (row.method == HttpMethod::Post) {
        co_return co_await private_post_value(std::move(instruction), std::move(path), std::move(body));
    }
    co_return co_await private_delete_value(std::move(instruction), std::move(path), std::move(body));
}

}  // namespace vorn::exchanges::backpack
