// Public market data: the per-operation rules of the market operations, and
// the chain and announcement services.

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/aster/client.hpp"
#include "exchanges/aster/signing.hpp"
#include "http/runtime.hpp"

namespace vorn::exchanges::aster {
namespace market {

using params::kMax;

namespace {

// The interval spellings that klines_rules accepts. The match is exact text, so "1m" and "1M" are
// two different intervals.
constexpr std::string_view kIntervals[] = {"1m", "3m", "5m", "15m", "30m", "1h", "2h", "4h",
                                           "6h", "8h", "12h", "1d", "3d", "1w", "1M"};

// A form picks two things: the rule case in validate_public_params and the query pairs that
// market_request builds. Each MarketOp carries exactly one form.
enum class Form : std::uint8_t { None, OptionalSymbol, Symbol, Historical, Agg, Klines, IndexKlines, FundingRate,
                                 IndexReferences, Openable, WithdrawFee };

// One public market operation. add_market_ops registers these records, and market_request casts
// `entry.op` back to this type, so the index must only pair these records with that handler.
struct MarketOp {
    std::string_view name;
    AsterMarket market;
    std::string_view path;
    Form form;
};

// Short names that keep each row of kOps on one line.
constexpr AsterMarket S = AsterMarket::Spot;
constexpr AsterMarket F = AsterMarket::Futures;

// In public_index these records are added last, after the forwarded operations, the auxiliary
// names and the tables. Because the first entry of a name wins, any name here that also appears
// earlier is served by the earlier source.
constexpr MarketOp kOps[] = {
    {"ping_spot", S, "/api/v3/ping", Form::None},
    {"ping_futures", F, "/fapi/v3/ping", Form::None},
    {"get_spot_server_time", S, "/api/v3/time", Form::None},
    {"get_futures_server_time", F, "/fapi/v3/time", Form::None},
    {"get_spot_exchange_info", S, "/api/v3/exchangeInfo", Form::None},
    {"get_futures_exchange_info", F, "/fapi/v3/exchangeInfo", Form::None},
    {"get_spot_ticker_24hr", S, "/api/v3/ticker/24hr", Form::OptionalSymbol},
    {"get_spot_ticker_price", S, "/api/v3/ticker/price", Form::OptionalSymbol},
    {"get_spot_book_ticker", S, "/api/v3/ticker/bookTicker", Form::OptionalSymbol},
    {"get_futures_ticker_24hr", F, "/fapi/v3/ticker/24hr", Form::OptionalSymbol},
    {"get_futures_ticker_price", F, "/fapi/v3/ticker/price", Form::OptionalSymbol},
    {"get_futures_book_ticker", F, "/fapi/v3/ticker/bookTicker", Form::OptionalSymbol},
    {"get_futures_funding_info", F, "/fapi/v3/fundingInfo", Form::OptionalSymbol},
    {"get_futures_premium_index", F, "/fapi/v3/premiumIndex", Form::OptionalSymbol},
    {"get_futures_index_references", F, "/fapi/v3/indexreferences", Form::IndexReferences},
    {"get_spot_orderbook", S, "/api/v3/depth", Form::Symbol},
    {"get_futures_orderbook", F, "/fapi/v3/depth", Form::Symbol},
    {"get_spot_recent_trades", S, "/api/v3/trades", Form::Symbol},
    {"get_futures_recent_trades", F, "/fapi/v3/trades", Form::Symbol},
    {"get_spot_historical_trades", S, "/api/v3/historicalTrades", Form::Historical},
    {"get_futures_historical_trades", F, "/fapi/v3/historicalTrades", Form::Historical},
    {"get_spot_agg_trades", S, "/api/v3/aggTrades", Form::Agg},
    {"get_futures_agg_trades", F, "/fapi/v3/aggTrades", Form::Agg},
    {"get_spot_klines", S, "/api/v3/klines", Form::Klines},
    {"get_futures_klines", F, "/fapi/v3/klines", Form::Klines},
    {"get_futures_mark_price_klines", F, "/fapi/v3/markPriceKlines", Form::Klines},
    {"get_futures_index_price_klines", F, "/fapi/v3/indexPriceKlines", Form::IndexKlines},
    {"get_futures_funding_rate", F, "/fapi/v3/fundingRate", Form::FundingRate},
    {"get_futures_remaining_openable_notional", F, "/fapi/v3/remainingOpenableNotionalValue", Form::Openable},
    {"get_spot_withdraw_fee", S, "/api/v3/aster/withdraw/estimateFee", Form::WithdrawFee},
};

// A suffix test. Any Symbol-form operation whose name ends in "_orderbook" gets the fixed depth
// set, and every other Symbol-form operation gets the 1..1000 limit range.
bool is_orderbook(std::string_view name) { return name.ends_with("_orderbook"); }

// Shared by Klines and IndexKlines. "interval" must be given and must appear in kIntervals.
// "limit", if given, must lie in 1..1500. startTime and endTime are then checked for order.
Status klines_rules(const AsterParams& p) {
    VORN_TRY_VOID(p.required_one_of("interval", kIntervals));
    VORN_TRY_VOID(p.optional_u64_range("limit", 1, 1500));
    return p.ensure_time_order("startTime", "endTime");
}

// The rules of one public market operation.
Status validate_public_params(const MarketOp& op, const AsterParams& p) {
    // The name matters only to tell order books apart from trades inside the Symbol form.
    const std::string_view name = op.name;
    switch (op.form) {
        case Form::None:
            // An empty allowed set, so any pair at all is refused.
            return p.ensure_allowed(AsterParams::span({}));
        case Form::OptionalSymbol:
            return p.ensure_allowed({"product_symbol"});
        case Form::IndexReferences:
            VORN_TRY_VOID(p.ensure_allowed({"product_symbol"}));
            // IndexReferences allows the same name as OptionalSymbol, but here the symbol must be
            // given.
            return params::status_of(p.required("product_symbol"));
        case Form::Symbol:
            if (is_orderbook(name)) {
                VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "limit"}));
                VORN_TRY_VOID(p.required("product_symbol"));
                // A limit that is absent passes. One that is present must parse as u64 and be one
                // of the listed depths. For example, limit=25 fails and limit=100 passes.
                VORN_TRY(limit, p.u64("limit"));
                if (limit) {
                    switch (*limit) {
                        case 5: case 10: case 20: case 50: case 100: case 500: case 1000: break;
                        default: return fail_message("Aster depth limit must be one of 5, 10, 20, 50, 100, 500, 1000");
                    }
                }
                return {};
            }
            VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "limit"}));
            VORN_TRY_VOID(p.required("product_symbol"));
            return p.optional_u64_range("limit", 1, 1000);
        case Form::Historical:
            VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "limit", "fromId"}));
            VORN_TRY_VOID(p.required("product_symbol"));
            VORN_TRY_VOID(p.optional_u64_range("limit", 1, 1000));
            // fromId is optional and only needs to parse as u64. status_of drops the parsed value
            // and keeps any error.
            return params::status_of(p.u64("fromId"));
        case Form::Agg:
            VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "fromId", "startTime", "endTime", "limit"}));
            VORN_TRY_VOID(p.required("product_symbol"));
            VORN_TRY_VOID(p.u64("fromId"));
            VORN_TRY_VOID(p.optional_u64_range("limit", 1, 1000));
            // A symbol is required. fromId must parse. The span from startTime to endTime may not
            // exceed 3600000 as ensure_max_time_span measures it.
            return p.ensure_max_time_span("startTime", "endTime", 3600000);
        case Form::Klines:
            VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "interval", "startTime", "endTime", "limit"}));
            VORN_TRY_VOID(p.required("product_symbol"));
            return klines_rules(p);
        case Form::IndexKlines:
            // Index klines take "pair" in place of product_symbol. market_request sends it
            // untranslated.
            VORN_TRY_VOID(p.ensure_allowed({"pair", "interval", "startTime", "endTime", "limit"}));
            VORN_TRY_VOID(p.required("pair"));
            return klines_rules(p);
        case Form::FundingRate:
            // FundingRate is the only form with a time window where the symbol is optional.
            VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "startTime", "endTime", "limit"}));
            VORN_TRY_VOID(p.optional_u64_range("limit", 1, 1000));
            return p.ensure_time_order("startTime", "endTime");
        case Form::Openable:
            VORN_TRY_VOID(p.ensure_allowed({"product_symbol", "leverage"}));
            VORN_TRY_VOID(p.required("product_symbol"));
            VORN_TRY_VOID(p.required("leverage"));
            // leverage must be given and must be at least 1, with kMax as the upper bound.
            return p.optional_u64_range("leverage", 1, kMax);
        case Form::WithdrawFee:
            VORN_TRY_VOID(p.ensure_allowed({"chainId", "asset"}));
            // chainId must be one of the three listed texts exactly.
            VORN_TRY_VOID(p.required_one_of("chainId", {"1", "56", "42161"}));
            return params::status_of(p.required("asset"));
    }
    // Reached only if `op.form` holds a value outside the enumeration.
    return {};
}

}  // namespace

}  // namespace market

// Every record in kOps gets the same handler. The record itself chooses the form and the path.
void add_market_ops(AsterClient::Index& index) { index.add_ops(market::kOps, &AsterClient::market_request); }

namespace {

// Appends the symbol of the caller's product_symbol, translated.
Status push_symbol(const AsterClient& c, Params& query, const AsterParams& p) {
    // An absent product_symbol appends nothing. A present one is translated by exchange_symbol,
    // and a failed translation fails the whole request. The value is sent under the key "symbol".
    auto value = p.get("product_symbol");
    if (!value) return {};
    VORN_TRY(symbol, c.exchange_symbol(*value));
    query.emplace_back("symbol", std::move(symbol));
    return {};
}

// A value that does not parse as u64 fails the request. The parsed optional value is then handed
// to push_optional under its own name.
Status push_u64(Params& query, const AsterParams& p, std::string_view name) {
    VORN_TRY(value, p.u64(name));
    exchange::push_optional(query, name, value);
    return {};
}

// Copies the caller's text unchanged, and skips a name that is absent.
void push_text(Params& query, const AsterParams& p, std::string_view name) {
    if (auto v = p.get(name)) query.emplace_back(std::string(name), std::string(*v));
}

}  // namespace

// The query is rebuilt from the names each form knows about, after validation. Only those pairs
// are sent, in the order pushed here, so the query order follows this switch.
AsterClient::Served AsterClient::market_request(const Entry& entry, Params params) const {
    using market::Form;
    const auto* op = static_cast<const market::MarketOp*>(entry.op);
    AsterParams p(params);
    VORN_CO_TRY_VOID(market::validate_public_params(*op, p));
    Params query;
    switch (op->form) {
        case Form::None:
            break;
        case Form::OptionalSymbol:
        case Form::IndexReferences:
            VORN_CO_TRY_VOID(push_symbol(*this, query, p));
            break;
        case Form::Symbol:
            VORN_CO_TRY_VOID(push_symbol(*this, query, p));
            VORN_CO_TRY_VOID(push_u64(query, p, "limit"));
            break;
        case Form::Historical:
            VORN_CO_TRY_VOID(push_symbol(*this, query, p));
            VORN_CO_TRY_VOID(push_u64(query, p, "limit"));
            VORN_CO_TRY_VOID(push_u64(query, p, "fromId"));
            break;
        case Form::Agg:
            VORN_CO_TRY_VOID(push_symbol(*this, query, p));
            // The query order is fromId, startTime, endTime, then limit.
            for (auto n : {"fromId", "startTime", "endTime", "limit"}) VORN_CO_TRY_VOID(push_u64(query, p, n));
            break;
        case Form::Klines:
        case Form::IndexKlines:
            // The two kline forms differ only in their first pair: a translated symbol versus the
            // raw pair text.
            if (op->form == Form::Klines) {
                VORN_CO_TRY_VOID(push_symbol(*this, query, p));
            } else {
                push_text(query, p, "pair");
            }
            push_text(query, p, "interval");
            for (auto n : {"startTime", "endTime", "limit"}) VORN_CO_TRY_VOID(push_u64(query, p, n));
            break;
        case Form::FundingRate:
            VORN_CO_TRY_VOID(push_symbol(*this, query, p));
            for (auto n : {"startTime", "endTime", "limit"}) VORN_CO_TRY_VOID(push_u64(query, p, n));
            break;
        case Form::Openable:
            VORN_CO_TRY_VOID(push_symbol(*this, query, p));
            VORN_CO_TRY_VOID(push_u64(query, p, "leverage"));
            break;
        case Form::WithdrawFee:
            push_text(query, p, "chainId");
            push_text(query, p, "asset");
            break;
    }
    // Every market operation is an unsigned GET on the spot or futures host chosen by the record.
    co_return co_await request(HttpMethod::Get, op->market, std::string(op->path), std::move(query), false);
}

namespace {

// An optional "+" then digits, within 64 bits, and not zero.
bool positive_integer(std::string_view text) {
    // parse_u64 decides what parses. A zero value is then refused. For example, "0" gives false
    // and "12" gives true.
    auto v = exchange::parse_u64(text);
    return v && *v > 0;
}

}  // namespace

// Each branch builds its request against the announcement or chain host and sends it through
// `http_` directly, not through `request`. Required names are checked before ensure_allowed, so a
// missing required name is reported ahead of an unexpected one.
AsterClient::Served AsterClient::auxiliary_public_request(const Entry& entry, Params params) const {
    const std::string_view name = entry.name;
    AsterParams p(params);
    std::optional<http::HttpRequest> built;
    if (name == "get_announcement") {
        VORN_CO_TRY(id, p.required("id"));
        // The id only has to parse. The caller's original text is what goes into the query.
        if (!exchange::parse_u64(id)) co_return fail_message("id must be an unsigned integer");
        VORN_CO_TRY_VOID(p.ensure_allowed({"id"}));
        built.emplace(HttpMethod::Get, announcements_base_url_,
                      concat("/bapi/composite/v1/public/composite/ae/announcement/get?",
                             signing::encode_params(Params{{"id", std::string(id)}})));
    } else if (name == "search_announcements") {
        VORN_CO_TRY(page, p.required("page"));
        if (!positive_integer(page)) co_return fail_message("page must be positive");
        VORN_CO_TRY(size, p.required("size"));
        if (!positive_integer(size)) co_return fail_message("size must be positive");
        // A category that is given must be one of the four listed values.
        if (!p.optional_one_of("category", {"ACTIVITY", "UPDATES", "DELISTING", "NEW_LISTING"})) {
            co_return fail_message("invalid announcement category");
        }
        VORN_CO_TRY_VOID(p.ensure_allowed({"page", "size", "category"}));
        json::Object body;
        // The dereference relies on positive_integer having already accepted both page and size,
        // so here they are sent as JSON numbers, not text.
        body.push_back("page", json::Value::from_u64(*exchange::parse_u64(page)));
        body.push_back("size", json::Value::from_u64(*exchange::parse_u64(size)));
        if (auto category = p.get("category")) body.push_back("category", json::Value(*category));
        built.emplace(HttpMethod::Post, announcements_base_url_,
                      "/bapi/composite/v1/public/composite/ae/announcement/search");
        // A POST whose body is the JSON object text. Its keys are page, size and, if given,
        // category.
        built->set_raw(json::Value(std::move(body)).dump());
    } else if (name == "get_chain_locked_aster") {
        VORN_CO_TRY_VOID(p.ensure_allowed(AsterParams::span({})));
        // Takes no pairs, so any given pair is refused.
        built.emplace(HttpMethod::Get, chain_base_url_, "/aster-chain/v3/staking/getLockedAster");
    } else {  // get_chain_withdraw_fee
        VORN_CO_TRY(chain_id, p.required("chainId"));
        // This branch accepts any chainId that parses as an unsigned integer. The spot
        // withdraw-fee form in kOps accepts only three listed values.
        if (!exchange::parse_u64(chain_id)) co_return fail_message("chainId must be an unsigned integer");
        VORN_CO_TRY(asset, p.required("asset"));
        VORN_CO_TRY_VOID(p.ensure_allowed({"chainId", "asset"}));
        built.emplace(HttpMethod::Get, chain_base_url_,
                      concat("/aster-chain/v3/withdraw/estimateFee?",
                             signing::encode_params(Params{{"chainId", std::string(chain_id)}, {"asset", std::string(asset)}})));
    }
    // validate_response turns the exchange's refusal into an error, including one inside a 200.
    // The result keeps the HTTP status and headers next to the checked data.
    VORN_CO_TRY(response, co_await http_.execute(std::move(*built)));
    VORN_CO_TRY(data, client::validate_response(response));
    co_return ValidatedResponse{response.status, std::move(response.headers), std::move(data)};
}

}  // namespace vorn::exchanges::aster
