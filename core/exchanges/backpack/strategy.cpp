// The strategy routes of tables/routes.json: creating, querying and
// cancelling scheduled strategies and reading their history, through the
// table engine: passes over a row's fields (the values, names, ranges, market
// types), the choices and groups, then the row's own rules (booleans,
// decimals, needed names, the duration and post-only rules).

#include "decimal/decimal.hpp"
#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/backpack/client.hpp"
#include "exchanges/backpack/rules.hpp"
#include "kit/schema/schema.hpp"
#include "kit/table/engine.hpp"

namespace vorn::exchanges::backpack {

namespace strategy {

// "Backpack strategy: {}"
VornError invalid(std::string_view message) { return VornError::message(fill("Backpack strategy: {}", message)); }

}  // namespace strategy

namespace {

using exchange::table::Step;

bool is_symbol_name(std::string_view name) { return name == "product_symbol" || name == "symbol"; }

// The row's check (values, names, integers, market types), then its rules
// (the choices, the groups, then the rows' own rules), then the request.
constexpr Step kOrder[] = {Step::Check, Step::Rules};
constexpr exchange::table::SendOptions kOptions{.order = kOrder};

// A strategy route's request: its query or JSON body.
struct StrategyCall {
    Params query;
    json::Value body;
};

// The client as the table engine sees a strategy route.
struct StrategyRows {
    const BackpackClient& client;
    const Params& params;

    const exchange::ParamTexts& param_texts() const { return kParamTexts; }

    // Each given value decoded by the schema engine (a text beginning with
    // "{" or "[" as JSON); the names pair by pair; the unsigned integers;
    // every value of a market type.
    Status check(const Row& row, const exchange::ParamView& view) const {
        const BackpackParams p(view.pairs());
        for (const auto& field : row.fields) {
            const auto value = p.get(field.name);
            if (!value) continue;
            const bool json = value->starts_with('{') || value->starts_with('[');
            VORN_TRY_VOID(schema::decode(field.name, *value, json ? "json" : "string"));
        }
        VORN_TRY_VOID(p.ensure_allowed(row.accepts, rules::names_with(row, "repeat")));
        for (std::size_t i = 0; i < row.fields.size(); ++i) {
            if (row.fields[i].kind == "uint") VORN_TRY_VOID(rules::check_field(row, i, p));
        }
        if (const auto* market = row.field("marketType")) VORN_TRY_VOID(p.each_one_of("marketType", market->choices));
        return {};
    }

    Status rules(const Row& row, const exchange::ParamView& view) const {
        const BackpackParams p(view.pairs());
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
            if (auto tif = p.get("timeInForce"); tif && *tif != "GTC") {
                return fail(strategy::invalid("postOnly requires GTC"));
            }
        }
        return {};
    }

    // Either symbol name (product_symbol first) mapped and sent as "symbol":
    // a GET after the caller's other pairs, a body after its strings,
    // booleans and unsigned integers.
    Result<StrategyCall> build(const Row& row, Params pairs) const {
        const BackpackParams view(params);
        std::optional<std::string> symbol;
        std::optional<std::string_view> given;
        if (row.text("symbol") == "required") {
            VORN_TRY(required, view.required_any({"product_symbol", "symbol"}));
            given = required;
        } else {
            given = view.get_any({"product_symbol", "symbol"});
        }
        if (given) {
            VORN_TRY(mapped, client.exchange_symbol(*given));
            symbol = std::move(mapped);
        }
        StrategyCall call;
        if (row.method == HttpMethod::Get) {
            std::erase_if(pairs, [](const auto& pair) { return is_symbol_name(pair.first); });
            call.query = std::move(pairs);
            if (symbol) call.query.emplace_back("symbol", std::move(*symbol));
            return call;
        }
        std::vector<std::string_view> strings, flags, numbers;
        for (const auto& field : row.fields) {
            if (is_symbol_name(field.name)) continue;
            (field.kind == "bool" ? flags : field.kind == "uint" ? numbers : strings).push_back(field.name);
        }
        call.body = view.body(strings, {}, flags);
        for (std::string_view name : numbers) {
            if (auto value = view.get(name)) {
                call.body.as_object().insert_or_assign(std::string(name),
                                                       json::Value::from_u64(*exchange::parse_u64(*value)));
            }
        }
        if (symbol) call.body.as_object().insert_or_assign("symbol", json::Value(std::move(*symbol)));
        return call;
    }

    boost::asio::awaitable<Result<ValidatedResponse>> execute(const Row& row, StrategyCall call) const {
        std::string instruction(row.text("instruction"));
        std::string path(row.path);
        if (row.method == HttpMethod::Get) {
            co_return co_await client.private_get(std::move(instruction), std::move(path), std::move(call.query));
        }
        if (row.method == HttpMethod::Post) {
            co_return co_await client.private_post_value(std::move(instruction), std::move(path), std::move(call.body));
        }
        co_return co_await client.private_delete_value(std::move(instruction), std::move(path), std::move(call.body));
    }
};

}  // namespace

boost::asio::awaitable<Result<ValidatedResponse>> BackpackClient::strategy_request(const Entry& entry,
                                                                                   Params params) const {
    const StrategyRows rows{*this, params};
    VORN_CO_TRY(call, exchange::table::prepare(rows, *entry.row, params, kOptions));
    co_return co_await rows.execute(*entry.row, std::move(call));
}

}  // namespace vorn::exchanges::backpack
