// The account family: account, balances, positions, leverage, candles,
// portfolio summaries, deposits, the withdrawal address book with its
// ERC-4361 challenge, API keys and their IPv4 allow-lists, sandbox deposits
// and CSV exports. Every request is signed; the withdrawals themselves are
// in withdrawals.cpp.

#include "exchanges/ondo/account.hpp"

#include "error/text.hpp"
#include "exchanges/ondo/client.hpp"
#include "exchanges/ondo/withdrawals.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::ondo {

namespace account {

namespace {

bool nonblank_text(const json::Value* v) { return v && v->is_string() && !text::blank(v->as_string()); }

}  // namespace

Status require_string_fields(const json::Value& body, Names names) {
    for (std::string_view name : names) {
        if (!nonblank_text(body.get(name))) {
            return fail_message(fill("Ondo body field {} must be a nonempty string", name));
        }
    }
    return {};
}

Status optional_string_field(const json::Value& body, std::string_view name) {
    if (!body.get(name)) return {};
    return require_string_fields(body, {name});
}

Status require_enum_field(const json::Value& body, std::string_view name, Names allowed) {
    const json::Value* v = body.get(name);
    if (!v || !v->is_string()) return fail_message(fill("Ondo body field {} must be a string", name));
    if (!params::listed(allowed, v->as_string())) {
        return fail_message(
            fill("invalid Ondo {}: {}; expected one of {}", name, v->as_string(), params::joined(allowed)));
    }
    return {};
}

Status validate_api_key_scopes(const json::Value& body) {
    const json::Value* scopes = body.get("scopes");
    if (!scopes || !scopes->is_array()) return fail_message("Ondo scopes must be an array");
    for (const auto& scope : scopes->as_array()) {
        if (!scope.is_string() || (scope.as_string() != "trade" && scope.as_string() != "transfer")) {
            return fail_message("Ondo API-key scopes must contain only trade or transfer");
        }
    }
    return {};
}

Status validate_account_wallet_key(const json::Value& body, std::string_view name) {
    const json::Value* key = body.get(name);
    if (!key || !key->is_object()) return fail_message(fill("Ondo body field {} must be an object", name));
    const json::Object& members = key->as_object();
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (members.key(i) != "id" && members.key(i) != "wallet") {
            return fail_message(fill("unsupported Ondo {} field: {}", name, members.key(i)));
        }
    }
    if (!nonblank_text(members.find("id"))) {
        return fail_message(fill("Ondo body field {}.id must be a nonempty string", name));
    }
    const json::Value* wallet = members.find("wallet");
    if (!wallet || !wallet->is_string() || (wallet->as_string() != "main" && wallet->as_string() != "margin")) {
        return fail_message(fill("Ondo body field {}.wallet must be main or margin", name));
    }
    return {};
}

}  // namespace account

namespace {

using Op = boost::asio::awaitable<Result<ValidatedResponse>>;
using namespace account;

template <const char* Path>
Op bare(const OndoClient& client, Params params) {
    co_return co_await client.empty_private_get(std::move(params), Path);
}

constexpr char kAccount[] = "/v1/account";
constexpr char kBalance[] = "/v1/perps/balance";
constexpr char kPositions[] = "/v1/perps/positions";
constexpr char kOrderSummaries[] = "/v1/perps/orders_summaries";
constexpr char kOrderCounts[] = "/v1/counts/orders";
constexpr char kPortfolio[] = "/v1/portfolio/summary";
constexpr char kDeposits[] = "/v1/wallet/deposits";
constexpr char kWithdrawals[] = "/v1/wallet/withdrawals";
constexpr char kWithdrawalLimits[] = "/v1/wallet/withdrawals/limit";
constexpr char kAddressBook[] = "/v1/wallet/address_book";
constexpr char kApiKeys[] = "/v1/api_keys";
constexpr char kInvalidateJwt[] = "/v1/auth/invalidate_jwt";

Op get_candles(const OndoClient& client, Params params) {
    const OndoParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed({"market", "product_symbol", "resolution", "from", "to"}));
    VORN_CO_TRY_VOID(view.ensure_required({"resolution", "from", "to"}));
    VORN_CO_TRY_VOID(view.ensure_time_order("from", "to"));
    VORN_CO_TRY(market, client.required_market(view));
    Params query{{"market", std::move(market)}};
    for (auto& pair : view.only({"resolution", "from", "to"})) query.push_back(std::move(pair));
    co_return co_await client.private_get(std::string("/v1/perps/candles"), std::move(query));
}

Op get_leverage(const OndoClient& client, Params params) {
    const OndoParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed({"market", "product_symbol"}));
    Params query;
    if (view.has("market") || view.has("product_symbol")) {
        VORN_CO_TRY(market, client.required_market(view));
        query.emplace_back("market", std::move(market));
    }
    co_return co_await client.private_get(std::string("/v1/perps/leverage"), std::move(query));
}

Op get_max_order_size(const OndoClient& client, Params params) {
    VORN_CO_TRY(query, client.market_query(OndoParams(params), {"buffer"}));
    co_return co_await client.private_get(std::string("/v1/perps/max_order_size"), std::move(query));
}

template <const char* Path>
Op paged(const OndoClient& client, Params params) {
    const OndoParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed({"market", "limit", "cursor", "startTime", "endTime"}));
    VORN_CO_TRY_VOID(market::validate_pagination_and_time(view));
    // These two reads send the caller's market text as it is.
    Params query = view.only({"market", "limit", "cursor", "startTime", "endTime"});
    co_return co_await client.request(HttpMethod::Get, std::string(Path), std::move(query), std::nullopt, true, {});
}

constexpr char kLiquidations[] = "/v1/perps/liquidation_history";
constexpr char kFundingFees[] = "/v1/perps/funding_fees";

Op get_portfolio_summary_graph(const OndoClient& client, Params params) {
    const OndoParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed({"range"}));
    VORN_CO_TRY_VOID(view.optional_one_of("range", {"24h", "7d", "30d", "all"}));
    Params query = view.only({"range"});
    co_return co_await client.private_get(std::string("/v1/portfolio/summary/graph"), std::move(query));
}

Op get_deposit(const OndoClient& client, Params params) {
    const OndoParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed({"depositID"}));
    VORN_CO_TRY(id, view.path_segment("depositID"));
    co_return co_await client.private_get(params::path_with_id(kDeposits, id), {});
}

Op set_leverage(const OndoClient& client, Params params) {
    VORN_CO_TRY(body, OndoParams(params).body({"market", "leverage"}, {"market", "leverage"}, {}, {}, {}));
    co_return co_await client.private_post(std::string("/v1/perps/leverage"), std::move(body));
}

Op get_deposit_addresses(const OndoClient& client, Params params) {
    VORN_CO_TRY(body, OndoParams(params).body({"coins", "network", "depositDestination"}, {"coins"}, {}, {},
                                              {"coins", "depositDestination"}));
    co_return co_await client.private_post(std::string("/v1/wallet/deposit_address/list"), std::move(body));
}

template <const char* Path>
Op export_csv(const OndoClient& client, Params params) {
    VORN_CO_TRY(body,
                OndoParams(params).body({"start_time", "end_time"}, {}, {}, {"start_time", "end_time"}, {}));
    co_return co_await client.private_post(Path, std::move(body));
}

constexpr char kDepositsCsv[] = "/v1/wallet/deposits/csv";
constexpr char kWithdrawalsCsv[] = "/v1/wallet/withdrawals/csv";

Op provision_deposit_address(const OndoClient& client, Params params) {
    VORN_CO_TRY(body, OndoParams(params).body({"network", "symbol", "deposit_destination"},
                                              {"network", "symbol", "deposit_destination"}, {}, {},
                                              {"deposit_destination"}));
    VORN_CO_TRY_VOID(require_string_fields(body, {"network", "symbol"}));
    VORN_CO_TRY_VOID(require_enum_field(body, "network", {"avalanche", "ethereum", "solana"}));
    VORN_CO_TRY_VOID(validate_account_wallet_key(body, "deposit_destination"));
    co_return co_await client.private_post(std::string("/v1/provision_address"), std::move(body));
}

Op sandbox_deposit(const OndoClient& client, Params params) {
    VORN_CO_TRY(body, OndoParams(params).body({"amount", "symbol", "deposit_destination", "chain_id"},
                                              {"amount", "symbol", "deposit_destination", "chain_id"}, {}, {},
                                              {"deposit_destination"}));
    VORN_CO_TRY_VOID(require_string_fields(body, {"amount", "symbol", "chain_id"}));
    VORN_CO_TRY_VOID(require_enum_field(body, "chain_id",
                                        {"avax-c-chain", "avax-fuji-c-chain", "eth-mainnet", "eth-sepolia",
                                         "btc-mainnet", "btc-testnet", "sol-mainnet", "sol-testnet", "bsc-mainnet",
                                         "bsc-testnet"}));
    VORN_CO_TRY_VOID(validate_account_wallet_key(body, "deposit_destination"));
    co_return co_await client.private_post(std::string("/v1/sandbox_deposit"), std::move(body));
}

Op create_api_key(const OndoClient& client, Params params) {
    VORN_CO_TRY(body, OndoParams(params).body({"name", "scopes"}, {"name", "scopes"}, {}, {}, {"scopes"}));
    VORN_CO_TRY_VOID(require_string_fields(body, {"name"}));
    VORN_CO_TRY_VOID(validate_api_key_scopes(body));
    co_return co_await client.private_post(std::string("/v1/api_keys"), std::move(body));
}

Op edit_address_book_entry(const OndoClient& client, Params params) {
    VORN_CO_TRY(body, OndoParams(params).body({"withdrawalAddress", "addressLabel"}, {"withdrawalAddress"}, {}, {},
                                              {}));
    VORN_CO_TRY_VOID(require_string_fields(body, {"withdrawalAddress"}));
    VORN_CO_TRY_VOID(optional_string_field(body, "addressLabel"));
    co_return co_await client.private_put(std::string(kAddressBook), std::move(body));
}

Op remove_address_book_entry(const OndoClient& client, Params params) {
    VORN_CO_TRY(body, OndoParams(params).body({"withdrawalAddress"}, {"withdrawalAddress"}, {}, {}, {}));
    VORN_CO_TRY_VOID(require_string_fields(body, {"withdrawalAddress"}));
    co_return co_await client.private_delete_body(std::string(kAddressBook), std::move(body));
}

Op get_address_book_challenge(const OndoClient& client, Params params) {
    VORN_CO_TRY(body, OndoParams(params).body({"walletAddress", "chainId", "withdrawalAddress"},
                                              {"walletAddress", "chainId", "withdrawalAddress"}, {}, {}, {}));
    VORN_CO_TRY_VOID(require_string_fields(body, {"walletAddress", "chainId", "withdrawalAddress"}));
    VORN_CO_TRY_VOID(require_enum_field(body, "chainId", {"1", "43114"}));
    co_return co_await client.private_post(std::string("/v1/auth/erc-4361/address_book/get_challenge"), std::move(body));
}

Op complete_address_book_challenge(const OndoClient& client, Params params) {
    VORN_CO_TRY(body, OndoParams(params).body({"id", "signature", "addressLabel"}, {"id", "signature"}, {}, {}, {}));
    VORN_CO_TRY_VOID(require_string_fields(body, {"id", "signature"}));
    VORN_CO_TRY_VOID(optional_string_field(body, "addressLabel"));
    co_return co_await client.private_post(std::string("/v1/auth/erc-4361/address_book/complete_challenge"), std::move(body));
}

Op delete_api_key(const OndoClient& client, Params params) {
    const OndoParams view(params);
    VORN_CO_TRY_VOID(view.ensure_allowed({"apiKeyID"}));
    VORN_CO_TRY(id, view.path_segment("apiKeyID"));
    co_return co_await client.private_delete(params::path_with_id(kApiKeys, id), {});
}

// Four decimal numbers from 0 to 255 joined by dots, nothing else.
bool strict_ipv4(std::string_view text) {
    int parts = 0;
    std::size_t i = 0;
    while (true) {
        const std::size_t start = i;
        unsigned value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3) {
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
            ++i;
        }
        const std::size_t digits = i - start;
        if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return false;
        ++parts;
        if (i == text.size()) return parts == 4;
        if (text[i] != '.' || parts == 4) return false;
        ++i;
    }
}

Result<std::pair<std::string, json::Value>> allow_list(const OndoParams& view) {
    VORN_TRY_VOID(view.ensure_allowed({"apiKeyID", "ip"}));
    VORN_TRY_VOID(view.ensure_required({"apiKeyID", "ip"}));
    VORN_TRY(id, view.path_segment("apiKeyID"));
    VORN_TRY(ip, view.required("ip"));
    if (!strict_ipv4(ip)) return fail_message(fill("invalid Ondo IPv4 address: {}", "invalid IPv4 address syntax"));
    json::Object body;
    body.push_back("ip", json::Value(ip));
    return std::pair{concat(params::path_with_id(kApiKeys, id), "/ip_whitelist"), json::Value(std::move(body))};
}

Op set_api_key_ip_whitelist(const OndoClient& client, Params params) {
    VORN_CO_TRY(target, allow_list(OndoParams(params)));
    co_return co_await client.private_post(std::move(target.first), std::move(target.second));
}

Op remove_api_key_ip_whitelist(const OndoClient& client, Params params) {
    VORN_CO_TRY(target, allow_list(OndoParams(params)));
    co_return co_await client.private_delete_body(std::move(target.first), std::move(target.second));
}

Op create_withdrawal(const OndoClient& client, Params params) {
    co_return co_await withdrawals::dispatch_create_withdrawal(client, "create_withdrawal", std::move(params));
}

Op sandbox_withdrawal(const OndoClient& client, Params params) {
    co_return co_await withdrawals::dispatch_create_withdrawal(client, "sandbox_withdrawal", std::move(params));
}

constexpr Operation kAccountOperations[] = {
    {"get_account", bare<kAccount>},
    {"get_balance", bare<kBalance>},
    {"get_positions", bare<kPositions>},
    {"get_order_summaries", bare<kOrderSummaries>},
    {"get_open_order_counts", bare<kOrderCounts>},
    {"get_portfolio_summary", bare<kPortfolio>},
    {"get_deposits", bare<kDeposits>},
    {"get_withdrawals", bare<kWithdrawals>},
    {"get_withdrawal_limits", bare<kWithdrawalLimits>},
    {"get_address_book", bare<kAddressBook>},
    {"list_api_keys", bare<kApiKeys>},
    {"invalidate_jwt", bare<kInvalidateJwt>},
    {"get_klines", get_candles},
    {"get_candles", get_candles},
    {"get_leverage", get_leverage},
    {"get_max_order_size", get_max_order_size},
    {"get_liquidation_history", paged<kLiquidations>},
    {"get_funding_fee_payments", paged<kFundingFees>},
    {"get_portfolio_summary_graph", get_portfolio_summary_graph},
    {"get_deposit", get_deposit},
    {"get_withdrawal", withdrawals::get_withdrawal_request},
    {"set_leverage", set_leverage},
    {"get_deposit_addresses", get_deposit_addresses},
    {"export_deposits_csv", export_csv<kDepositsCsv>},
    {"export_withdrawals_csv", export_csv<kWithdrawalsCsv>},
    {"provision_deposit_address", provision_deposit_address},
    {"sandbox_deposit", sandbox_deposit},
    {"create_withdrawal", create_withdrawal},
    {"sandbox_withdrawal", sandbox_withdrawal},
    {"get_withdrawal_status", withdrawals::get_withdrawal_status_request},
    {"create_api_key", create_api_key},
    {"edit_address_book_entry", edit_address_book_entry},
    {"remove_address_book_entry", remove_address_book_entry},
    {"get_address_book_challenge", get_address_book_challenge},
    {"complete_address_book_challenge", complete_address_book_challenge},
    {"delete_api_key", delete_api_key},
    {"set_api_key_ip_whitelist", set_api_key_ip_whitelist},
    {"remove_api_key_ip_whitelist", remove_api_key_ip_whitelist},
};

static_assert(std::size(kAccountOperations) == 38);

}  // namespace

std::span<const Operation> account_operations() { return kAccountOperations; }

}  // namespace vorn::exchanges::ondo
