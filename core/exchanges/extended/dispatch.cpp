// The named operations: the input contracts, then one look-up in an index
// built once per process. The order of the additions is the documented
// precedence: the route tables (portfolio, interest, vault, rewards), then
// the public operations, or the account and trading families.

#include "error/text.hpp"
#include "exchanges/extended/client.hpp"
#include "exchanges/extended/rules.hpp"
#include "kit/input_contracts/input_contracts.hpp"
#include "kit/table/engine.hpp"

namespace vorn::exchanges::extended {
namespace {

using exchange::table::Row;

// The four tables are looked up once, on the first call. Any family other than the first three
// returns the rewards table.
const exchange::table::Table& route_table(std::string_view family) {
    static const auto& portfolio = exchange::table::exchange_table("extended", "portfolio");
    static const auto& interest = exchange::table::exchange_table("extended", "interest");
    static const auto& vault = exchange::table::exchange_table("extended", "vault");
    static const auto& rewards = exchange::table::exchange_table("extended", "rewards");
    if (family == "portfolio") return portfolio;
    if (family == "interest") return interest;
    if (family == "vault") return vault;
    return rewards;
}

// This order is the order in which the rows of the four tables are added to both indexes.
constexpr std::string_view kRouteFamilies[] = {"portfolio", "interest", "vault", "rewards"};

const ExtendedIndex& public_index() {
    // The lambda runs once on first use; C++ guarantees that a function-local static is
    // initialised only once, even with concurrent callers.
    static const ExtendedIndex index = [] {
        ExtendedIndex ix;
        for (auto family : kRouteFamilies) {
            ix.add_rows(route_table(family), [](const Row& r) { return r.is_public(); }, &ExtendedClient::route_request);
        }
        ix.add_ops(public_operations(), &ExtendedClient::family_request);
        return ix;
    }();
    return index;
}

const ExtendedIndex& private_index() {
    static const ExtendedIndex index = [] {
        ExtendedIndex ix;
        for (auto family : kRouteFamilies) {
            // The filter is the complement of the public one, so each route row goes into exactly
            // one of the two indexes.
            ix.add_rows(route_table(family), [](const Row& r) { return !r.is_public(); }, &ExtendedClient::route_request);
        }
        ix.add_ops(account_operations(), &ExtendedClient::family_request);
        ix.add_ops(trade_operations(), &ExtendedClient::family_request);
        return ix;
    }();
    return index;
}

}  // namespace

boost::asio::awaitable<Result<ValidatedResponse>> ExtendedClient::public_request(std::string name,
                                                                                 Params params) const {
    // The input contracts run before the lookup, so a contract failure is reported even for a name
    // that has no entry.
    VORN_CO_TRY_VOID(input_contracts::pairs("extended", name, params));
    if (const auto* entry = public_index().find(name)) co_return co_await entry->call(*this, std::move(params));
    co_return fail_message(vorn::fill("unsupported Extended public method: {}", name));
}

boost::asio::awaitable<Result<ValidatedResponse>> ExtendedClient::private_request(std::string name,
                                                                                  Params params) const {
    VORN_CO_TRY_VOID(input_contracts::pairs("extended", name, params));
    if (const auto* entry = private_index().find(name)) co_return co_await entry->call(*this, std::move(params));
    co_return fail_message(vorn::fill("unsupported Extended private method: {}", name));
}

namespace {

using exchange::table::Step;

// Reuses the shared parameter texts except for the missing-parameter message.
constexpr exchange::ParamTexts kRouteTexts{
    .unknown = kParamTexts.unknown,
    .duplicate = kParamTexts.duplicate,
    .blank = kParamTexts.blank,
    .missing = "{}: required parameter is missing",
};

// The required fields, the values and names, the value rules, then the
// caller's pairs of the row's fields as the query.
constexpr Step kRouteOrder[] = {Step::Required, Step::Check, Step::Rules, Step::Pairs};
constexpr exchange::table::SendOptions kRouteOptions{.order = kRouteOrder};

// The client as the table engine sees a route row.
struct RouteRows {
    // References only: a RouteRows must not outlive the client or the params it points to.
    // route_request keeps both in its own coroutine frame for the whole call.
    const ExtendedClient& client;
    const ExtendedParams& params;

    const exchange::ParamTexts& param_texts() const { return kRouteTexts; }
    Status check(const Row& row, const exchange::ParamView&) const { return rules::route_values(row, params); }
    Status rules(const Row& row, const exchange::ParamView&) const { return rules::route(row, params); }
    // The query is exactly the caller's pairs left by the Pairs step, with nothing added.
    Result<Params> build(const Row&, Params pairs) const { return pairs; }

    boost::asio::awaitable<Result<ValidatedResponse>> execute(const Row& row, Params query) const {
        // Public rows take the unsigned public GET and every other row takes the private one; the
        // row's path is copied into a string for the call.
        if (row.is_public()) co_return co_await client.public_get(std::string(row.path), std::move(query));
        co_return co_await client.private_get(std::string(row.path), std::move(query));
    }
};

}  // namespace

boost::asio::awaitable<Result<ValidatedResponse>> ExtendedClient::route_request(const ExtendedEntry& entry,
                                                                                Params params) const {
    // Held by value in the coroutine frame so that RouteRows' reference stays valid across the
    // co_await below.
    const ExtendedParams p(std::move(params));
    const RouteRows rows{*this, p};
    // prepare runs the steps in kRouteOrder against the entry's row and returns early with the
    // first failure.
    VORN_CO_TRY(query, exchange::table::prepare(rows, *entry.row, p.pairs(), kRouteOptions));
    co_return co_await rows.execute(*entry.row, std::move(query));
}

boost::asio::awaitable<Result<ValidatedResponse>> ExtendedClient::family_request(const ExtendedEntry& entry,
                                                                                 Params params) const {
    // The op itself is passed to its handler, which lets one function such as market_path serve
    // several entries with different paths.
    co_return co_await entry.op->run(*this, *entry.op, ExtendedParams(std::move(params)));
}

}  // namespace vorn::exchanges::extended
