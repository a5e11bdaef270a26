// The public operations: exchange status, market and contract lists,
// perpetual and spot market data, and the two unsigned steps of the
// ERC-4361 (Sign-In with Ethereum) wallet login. Each checks its parameters
// and sends one unsigned request.

#include "error/text.hpp"
#include "kit/dispatch.hpp"
#include "kit/table/table.hpp"
#include "kit/input_contracts/input_contracts.hpp"
#include "exchanges/ondo/client.hpp"
#include "kit/schema/tables.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::ondo {

namespace {

using Op = boost::asio::awaitable<Result<ValidatedResponse>>;

constexpr std::string_view kExchange = "ondo";

bool tradingview_char(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool tradingview_text(std::string_view s) noexcept {
    for (char c : s) {
        if (!tradingview_char(c)) return false;
    }
    return true;
}

// A read that takes no parameter at all.
template <const char* Path>
Op bare_get(const OndoClient& client, Params params) {
    VORN_CO_TRY_VOID(OndoParams(params).ensure_allowed({}));
    co_return co_await client.public_get(Path, {});
}

template <const char* Path>
Op bare_spot_get(const OndoClient& client, Params params) {
    VORN_CO_TRY_VOID(OndoParams(params).ensure_allowed({}));
    co_return co_await client.spot_public_get(Path, {});
}

constexpr char kHello[] = "/hello";
constexpr char kStatus[] = "/status";
constexpr char kMarkets[] = "/v1/markets";
constexpr char kSymbolInfo[] = "/v1/perps/symbol_info";
constexpr char kMarkPrices[] = "/v1/perps/mark_prices";
constexpr char kOpenInterest[] = "/v1/perps/open_interest";
constexpr char kVolume[] = "/v1/perps/volume";
constexpr char kSpotSymbolInfo[] = "/v1/spot/symbol_info";

Op get_contracts(const OndoClient& client, Params params) {
    const OndoParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed({"sparkline"}));
    VORN_CO_TRY_VOID(view.optional_bool("sparkline"));
    Params query = view.only({"sparkline"});
    co_return co_await client.public_get(std::string("/v1/perps/contracts"), std::move(query));
}

Op get_funding_rates(const OndoClient& client, Params params) {
    VORN_CO_TRY(query, client.market_query(OndoParams(params), {}));
    co_return co_await client.public_get(std::string("/v1/perps/funding_rates"), std::move(query));
}

Op get_funding_rate_history(const OndoClient& client, Params params) {
    const OndoParams view(params);
    VORN_CO_TRY(query, client.market_query(view, {"limit", "cursor", "startTime", "endTime"}));
    VORN_CO_TRY_VOID(market::validate_pagination_and_time(view));
    co_return co_await client.public_get(std::string("/v1/perps/funding_rate_history"), std::move(query));
}

Op get_trades(const OndoClient& client, Params params) {
    const OndoParams view(params);
    VORN_CO_TRY(query, client.market_query(view, {"limit", "cursor"}));
    VORN_CO_TRY_VOID(view.optional_u64("limit"));
    co_return co_await client.public_get(std::string("/v1/perps/trades"), std::move(query));
}

Op get_depth(const OndoClient& client, Params params) {
    const OndoParams view(params);
    VORN_CO_TRY(query, client.market_query(view, {"depth"}));
    VORN_CO_TRY_VOID(view.optional_u64("depth"));
    co_return co_await client.public_get(std::string("/v1/perps/depth"), std::move(query));
}

Op get_price_history(const OndoClient& client, Params params) {
    const OndoParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed({"symbol", "resolution", "from", "to"}));
    VORN_CO_TRY_VOID(view.ensure_required({"symbol", "resolution", "from", "to"}));
    VORN_CO_TRY_VOID(view.ensure_time_order("from", "to"));
    Params query = view.only({"symbol", "resolution", "from", "to"});
    co_return co_await client.public_get(std::string("/v1/perps/history"), std::move(query));
}

Op get_spot_price_history(const OndoClient& client, Params params) {
    const OndoParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed({"symbol", "resolution", "from", "to"}));
    VORN_CO_TRY_VOID(view.ensure_required({"symbol", "resolution", "from", "to"}));
    VORN_CO_TRY(symbol, view.required("symbol"));
    if (!tradingview_text(symbol)) {
        co_return fail_message("Ondo spot history requires a TradingView symbol such as SPYUSDC");
    }
    VORN_CO_TRY_VOID(view.optional_u64("from"));
    VORN_CO_TRY_VOID(view.optional_u64("to"));
    VORN_CO_TRY_VOID(view.ensure_time_order("from", "to"));
    Params query = view.only({"symbol", "resolution", "from", "to"});
    co_return co_await client.spot_public_get(std::string("/v1/spot/history"), std::move(query));
}

// BASE-QUOTE or BASE-QUOTE-SPOT, sent as BASE-QUOTE.
Result<Params> spot_market(const OndoParams& view) {
    VORN_TRY_VOID(view.ensure_allowed({"market", "product_symbol"}));
    auto market = view.get("market");
    if (!market) market = view.get("product_symbol");
    if (!market) return fail_message("missing Ondo spot market");
    std::string_view text = *market;
    if (text.ends_with("-SPOT")) text.remove_suffix(5);
    const std::size_t dash = text.find('-');
    const std::string_view base = text.substr(0, dash);
    const std::string_view quote = dash == std::string_view::npos ? std::string_view() : text.substr(dash + 1);
    if (dash == std::string_view::npos || base.empty() || quote.empty() || !tradingview_text(base) ||
        !tradingview_text(quote)) {
        return fail_message("Ondo spot market requires BASE-QUOTE or BASE-QUOTE-SPOT");
    }
    return Params{{"market", std::string(text)}};
}

Op get_spot_depth(const OndoClient& client, Params params) {
    VORN_CO_TRY(query, spot_market(OndoParams(params)));
    co_return co_await client.spot_public_get(std::string("/v1/spot/depth"), std::move(query));
}

Op get_spot_trades(const OndoClient& client, Params params) {
    VORN_CO_TRY(query, spot_market(OndoParams(params)));
    co_return co_await client.spot_public_get(std::string("/v1/spot/trades"), std::move(query));
}

// The login steps (tables/login_routes.json) as the schema engine's routes:
// their required names are checked first, then each given value is decoded.
const schema::Route* login_route(std::string_view name) {
    static const std::vector<schema::Route> routes = [] {
        std::vector<schema::Route> out;
        for (const auto& row : exchange::table::exchange_table(kExchange, "login_routes").rows()) {
            schema::Route r;
            r.name = row.name;
            r.path = row.path;
            r.method = row.method;
            r.is_public = row.is_public();
            for (const auto& f : row.fields) {
                r.fields.push_back(f.name);
                if (f.required) r.required.push_back(f.name);
            }
            out.push_back(std::move(r));
        }
        return out;
    }();
    for (const auto& r : routes) {
        if (r.name == name) return &r;
    }
    return nullptr;
}

template <const char* Name>
Op login_step(const OndoClient& client, Params params) {
    const schema::Route* route = login_route(Name);
    if (!route) co_return fail_message(fill("unsupported Ondo public method: {}", Name));
    VORN_CO_TRY_VOID(route->validate(params));
    VORN_CO_TRY(value, OndoParams(params).body(route->fields, route->required, {}, {}, {}));
    const json::Object& body = value.as_object();
    for (std::size_t i = 0; i < body.size(); ++i) {
        const json::Value& v = body.value(i);
        if (!v.is_string() || text::blank(v.as_string())) {
            co_return fail_message("Ondo login fields must be nonempty strings");
        }
    }
    if (route->name == "get_login_challenge") {
        const json::Value* chain = body.find("chainId");
        if (!chain || !chain->is_string() || (chain->as_string() != "1" && chain->as_string() != "43114")) {
            co_return fail_message("Ondo login chainId must be 1 or 43114");
        }
    }
    co_return co_await client.request(HttpMethod::Post, std::string(route->path), {},
                                      value.dump(), false, {});
}

constexpr char kGetLoginChallenge[] = "get_login_challenge";
constexpr char kCompleteLoginChallenge[] = "complete_login_challenge";

constexpr Operation kPublicOperations[] = {
    {"hello", bare_get<kHello>},
    {"get_status", bare_get<kStatus>},
    {"get_markets", bare_get<kMarkets>},
    {"get_contracts", get_contracts},
    {"get_symbol_info", bare_get<kSymbolInfo>},
    {"get_mark_prices", bare_get<kMarkPrices>},
    {"get_open_interest", bare_get<kOpenInterest>},
    {"get_volume", bare_get<kVolume>},
    {"get_funding_rates", get_funding_rates},
    {"get_funding_rate_history", get_funding_rate_history},
    {"get_recent_trades", get_trades},
    {"get_trades", get_trades},
    {"get_order_book_depth", get_depth},
    {"get_depth", get_depth},
    {"get_price_history", get_price_history},
    {"get_spot_symbol_info", bare_spot_get<kSpotSymbolInfo>},
    {"get_spot_price_history", get_spot_price_history},
    {"get_spot_depth", get_spot_depth},
    {"get_spot_trades", get_spot_trades},
    {"get_login_challenge", login_step<kGetLoginChallenge>},
    {"complete_login_challenge", login_step<kCompleteLoginChallenge>},
};

}  // namespace

std::span<const Operation> public_operations() { return kPublicOperations; }

}  // namespace vorn::exchanges::ondo
