// Requests to the rows of the KuCoin endpoint tables (tables/endpoints_*.json),
// through the table engine in KuCoin's own order of steps: the row's names
// (a row with a "symbol" field also accepts product_symbol), duplicates,
// both symbol names, then each of the row's fields in table order (presence,
// blank, choices, then its kind, bounds and placement in the path, the query
// or the JSON body), then the operation rules (rules.cpp). The dispatcher has
// checked the input contracts already.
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
#include "kit/table/engine.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::kucoin {

namespace {

using exchange::table::Field;
using exchange::table::Step;
using params::invalid;
using text::blank;

constexpr std::string_view kFuturesSymbolOperations[] = {"get_uta_index_prices", "get_uta_interest_rate_index",
                                                         "get_uta_funding_rate_history",
                                                         "get_uta_current_funding_rates"};

constexpr exchange::ParamTexts kRowTexts{
    .unknown = kParamTexts.unknown,
    .duplicate = "KuCoin: duplicate parameter",
    .blank = "KuCoin: {} must not be empty",
    .missing = "KuCoin: {} is required",
    .one_of = "KuCoin: unsupported {}",
};
constexpr exchange::table::SymbolAlias kAlias{.both = "KuCoin: provide either symbol or product_symbol"};
constexpr Step kOrder[] = {Step::Unknown, Step::Duplicates, Step::Alias, Step::Fields, Step::Rules};
constexpr exchange::table::SendOptions kOptions{.order = kOrder};

std::optional<std::int64_t> bound(const json::Value& field, std::string_view key) {
    const json::Value* v = field.get(key);
    return v ? v->as_i64() : std::nullopt;
}

// A request as its fields place it.
struct Draft {
    KucoinMarket market;
    bool futures_symbols;
    bool posts;
    std::string path;
    Params query;
    json::Object body;
};

// The client as the table engine sees it.
struct EndpointRows {
    const KucoinClient& client;

    const exchange::ParamTexts& param_texts() const { return kRowTexts; }
    std::optional<exchange::table::SymbolAlias> symbol_alias(const Row&) const { return kAlias; }
    Status rules(const Row& row, const exchange::ParamView& params) const {
        return rules::validate(row.name, params.pairs());
    }

    Draft start(const Row& row, const exchange::ParamView& params) const {
        const KucoinMarket market = market_of(row.host);
        const auto trade_type = params.get("tradeType");
        const bool futures_symbols =
            market == KucoinMarket::Futures || (trade_type && *trade_type == "FUTURES") ||
            std::find(std::begin(kFuturesSymbolOperations), std::end(kFuturesSymbolOperations), row.name) !=
                std::end(kFuturesSymbolOperations);
        return Draft{market, futures_symbols, row.method == HttpMethod::Post, std::string(row.path), {}, {}};
    }

    Status place(Draft& draft, const Row& row, const Field& field, std::string_view value, bool product) const {
        const json::Value& source = row.source->get("fields")->as_array()[&field - row.fields.data()];
        const std::string_view k = field.name;
        const char kind = field.kind.empty() ? 's' : field.kind.front();
        if (kind == 'd') VORN_TRY_VOID(params::status(schema::encode(k, value, "decimal")));

        json::Value member;
        std::string text(value);
        if (kind == 'a') {
            auto parsed = json::parse_raw(value);
            if (!parsed) return fail(invalid("expected a JSON array"));
            if (!parsed->is_array() || parsed->as_array().empty()) return fail(invalid("array must not be empty"));
            if (draft.posts) {
                draft.body.insert_or_assign(std::string(k), std::move(*parsed));
                return {};
            }
            for (const auto& element : parsed->as_array()) {
                if (!element.is_string() || element.as_string().empty()) {
                    return fail(invalid("query arrays require nonempty strings"));
                }
            }
            for (const auto& element : parsed->as_array()) {
                draft.query.emplace_back(std::string(k), element.as_string());
            }
            return {};
        }
        if (kind == 'b') {
            auto b = params::bool_value(value);
            if (!b) return fail(invalid("expected a boolean"));
            member = json::Value(*b);
            text = *b ? "true" : "false";
        } else if (kind == 'd') {
            VORN_TRY_VOID(params::validate_positive_number(Params{{std::string(k), text}}, k));
            auto parsed = json::parse_raw(value);
            if (!parsed || !parsed->is_number()) return fail(invalid("amount must be a JSON decimal number"));
            member = std::move(*parsed);
        } else if (kind == 'i') {
            auto n = exchange::parse_i64(value);
            if (!n) return fail(invalid(vorn::fill("{} must be an integer", k)));
            const auto lo = bound(source, "minimum");
            const auto hi = bound(source, "maximum");
            if ((lo && *n < *lo) || (hi && *n > *hi)) return fail(invalid(vorn::fill("{} is outside its documented range", k)));
            member = json::Value::from_i64(*n);
        } else {
            if (k == "symbol" && product && rules::canonical(text)) {
                VORN_TRY(mapped, client.exchange_symbol(text, draft.futures_symbols));
                text = std::move(mapped);
            } else if ((k == "toAccountTag" || k == "fromAccountTag" || k == "accountSubtype") &&
                       rules::canonical(text)) {
                VORN_TRY(mapped, client.exchange_symbol(text, false));
                text = std::move(mapped);
            }
            member = json::Value(text);
        }
        if (const json::Value* in_path = source.get("path"); in_path && in_path->is_bool() && in_path->as_bool()) {
            VORN_TRY(segment, path_segment(text));
            draft.path = fill_path(draft.path, concat("{", k, "}"), segment);
        } else if (draft.posts) {
            draft.body.insert_or_assign(std::string(k), std::move(member));
        } else {
            draft.query.emplace_back(std::string(k), std::move(text));
        }
        return {};
    }
};

}  // namespace

const exchange::table::Table& endpoint_table() {
    static const exchange::table::Table& table = exchange::table::exchange_table("kucoin", "endpoints_");
    return table;
}

Result<KucoinCall> KucoinClient::table_plan(const Row& row, Params params) const {
    VORN_TRY(draft, exchange::table::prepare(EndpointRows{*this}, row, params, kOptions));
    if (draft.posts) {
        KucoinCall call = KucoinCall::post(draft.market, std::move(draft.path), json::Value(std::move(draft.body)));
        call.is_signed = !row.is_public();
        return call;
    }
    return KucoinCall{row.method, draft.market, std::move(draft.path), std::move(draft.query), std::nullopt,
                      !row.is_public()};
}

boost::asio::awaitable<Result<ValidatedResponse>> KucoinClient::table_request(const KucoinEntry& entry,
                                                                              Params params) const {
    VORN_CO_TRY(call, table_plan(*entry.row, std::move(params)));
    co_return co_await send(std::move(call));
}

}  // namespace vorn::exchanges::kucoin
