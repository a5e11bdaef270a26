// Requests to the rows of the KuCoin endpoint tables (tables/endpoints_*.json),
// in KuCoin's own order of steps: the row's names (a "symbol" parameter also
// accepts product_symbol), duplicates, both symbol names, then each of the
// row's parameters in table order (presence, blank, choices, kind, bounds,
// placement in the path, the query or the JSON body), then the operation
// rules (rules.cpp). The dispatcher has checked the input contracts already.
//
// Kinds ("kind"): int, bool, decimal, array; anything else is text. A
// field's own members: "path" (it fills the placeholder of its name),
// "minimum" and "maximum" (integer bounds).

#include <algorithm>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/kucoin/families.hpp"
#include "exchanges/kucoin/rules.hpp"
#include "kit/schema/schema.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::kucoin {

namespace {

using params::invalid;
using text::blank;

constexpr std::string_view kFuturesSymbolOperations[] = {"get_uta_index_prices", "get_uta_interest_rate_index",
                                                         "get_uta_funding_rate_history",
                                                         "get_uta_current_funding_rates"};

const json::Value& field_source(const Row& row, std::size_t index) {
    return row.source->get("fields")->as_array()[index];
}

std::optional<std::int64_t> bound(const json::Value& field, std::string_view key) {
    const json::Value* v = field.get(key);
    return v ? v->as_i64() : std::nullopt;
}

}  // namespace

const exchange::table::Table& endpoint_table() {
    static const exchange::table::Table& table = exchange::table::exchange_table("kucoin", "endpoints_");
    return table;
}

Result<KucoinCall> KucoinClient::table_plan(const Row& row, Params params) const {
    std::vector<std::string_view> allowed;
    allowed.reserve(row.fields.size() + 1);
    bool has_symbol = false;
    for (const auto& f : row.fields) {
        allowed.push_back(f.name);
        has_symbol = has_symbol || f.name == "symbol";
    }
    if (has_symbol) allowed.push_back("product_symbol");
    const KucoinParams p(params);
    VORN_TRY_VOID(p.ensure_allowed(allowed));
    for (std::size_t i = 0; i < params.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (params[i].first == params[j].first) return fail(invalid("duplicate parameter"));
        }
    }
    const bool given_product = p.has("product_symbol");
    if (given_product && p.has("symbol")) return fail(invalid("provide either symbol or product_symbol"));

    const KucoinMarket market = market_of(row.host);
    const auto trade_type = p.get("tradeType");
    const bool futures_symbols =
        market == KucoinMarket::Futures || (trade_type && *trade_type == "FUTURES") ||
        std::find(std::begin(kFuturesSymbolOperations), std::end(kFuturesSymbolOperations), row.name) !=
            std::end(kFuturesSymbolOperations);
    const bool posts = row.method == HttpMethod::Post;

    std::string path(row.path);
    Params query;
    json::Object body;
    for (std::size_t index = 0; index < row.fields.size(); ++index) {
        const auto& field = row.fields[index];
        const json::Value& source = field_source(row, index);
        const std::string_view k = field.name;
        const auto value = k == "symbol" ? p.get_any({"product_symbol", "symbol"}) : p.get(k);
        if (!value) {
            if (field.required) return fail(invalid(vorn::fill("{} is required", k)));
            continue;
        }
        if (blank(*value)) return fail(invalid(vorn::fill("{} must not be empty", k)));
        if (!field.choices.empty() &&
            std::find(field.choices.begin(), field.choices.end(), *value) == field.choices.end()) {
            return fail(invalid(vorn::fill("unsupported {}", k)));
        }
        const char kind = field.kind.empty() ? 's' : field.kind.front();
        if (kind == 'd') VORN_TRY_VOID(params::status(schema::encode(k, *value, "decimal")));

        json::Value member;
        std::string text(*value);
        if (kind == 'a') {
            auto parsed = json::parse_raw(*value);
            if (!parsed) return fail(invalid("expected a JSON array"));
            if (!parsed->is_array() || parsed->as_array().empty()) return fail(invalid("array must not be empty"));
            if (posts) {
                body.insert_or_assign(std::string(k), std::move(*parsed));
            } else {
                for (const auto& element : parsed->as_array()) {
                    if (!element.is_string() || element.as_string().empty()) {
                        return fail(invalid("query arrays require nonempty strings"));
                    }
                }
                for (const auto& element : parsed->as_array()) query.emplace_back(std::string(k), element.as_string());
            }
            continue;
        }
        if (kind == 'b') {
            auto b = params::bool_value(*value);
            if (!b) return fail(invalid("expected a boolean"));
            member = json::Value(*b);
            text = *b ? "true" : "false";
        } else if (kind == 'd') {
            VORN_TRY_VOID(params::validate_positive_number(Params{{std::string(k), text}}, k));
            auto parsed = json::parse_raw(*value);
            if (!parsed || !parsed->is_number()) return fail(invalid("amount must be a JSON decimal number"));
            member = std::move(*parsed);
        } else if (kind == 'i') {
            auto n = exchange::parse_i64(*value);
            if (!n) return fail(invalid(vorn::fill("{} must be an integer", k)));
            const auto lo = bound(source, "minimum");
            const auto hi = bound(source, "maximum");
            if ((lo && *n < *lo) || (hi && *n > *hi)) return fail(invalid(vorn::fill("{} is outside its documented range", k)));
            member = json::Value::from_i64(*n);
        } else {
            if (k == "symbol" && given_product && rules::canonical(text)) {
                VORN_TRY(mapped, exchange_symbol(text, futures_symbols));
                text = std::move(mapped);
            } else if ((k == "toAccountTag" || k == "fromAccountTag" || k == "accountSubtype") &&
                       rules::canonical(text)) {
                VORN_TRY(mapped, exchange_symbol(text, false));
                text = std::move(mapped);
            }
            member = json::Value(text);
        }
        if (const json::Value* in_path = source.get("path"); in_path && in_path->is_bool() && in_path->as_bool()) {
            VORN_TRY(segment, path_segment(text));
            path = fill_path(path, concat("{", k, "}"), segment);
        } else if (posts) {
            body.insert_or_assign(std::string(k), std::move(member));
        } else {
            query.emplace_back(std::string(k), std::move(text));
        }
    }
    VORN_TRY_VOID(rules::validate(row.name, params));
    if (posts) {
        KucoinCall call = KucoinCall::post(market, std::move(path), json::Value(std::move(body)));
        call.is_signed = !row.is_public();
        return call;
    }
    return KucoinCall{row.method, market, std::move(path), std::move(query), std::nullopt, !row.is_public()};
}

boost::asio::awaitable<Result<ValidatedResponse>> KucoinClient::table_request(const KucoinEntry& entry,
                                                                              Params params) const {
    VORN_CO_TRY(call, table_plan(*entry.row, std::move(params)));
    co_return co_await send(std::move(call));
}

}  // namespace vorn::exchanges::kucoin
