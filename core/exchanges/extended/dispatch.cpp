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

// A route row through the table engine: its required fields, the names
// check, the value rules, then the query of the row's fields in the
// caller's order (repeats kept).
constexpr exchange::ParamTexts kRouteTexts{.missing = "{}: required parameter is missing"};
constexpr exchange::table::Step kRouteOrder[] = {exchange::table::Step::Required, exchange::table::Step::Check,
                                                 exchange::table::Step::Rules};
constexpr exchange::table::SendOptions kRouteOptions{.order = kRouteOrder};

struct RouteRows {
    const ExtendedParams& params;
    const exchange::ParamTexts& param_texts() const { return kRouteTexts; }
    Status check(const Row& row, const exchange::ParamView&) const { return rules::names(row, params); }
    Status rules(const Row& row, const exchange::ParamView&) const { return rules::values(row, params); }
    Result<Params> build(const Row&, Params query) const { return query; }
};

constexpr std::string_view kRouteFamilies[] = {"portfolio", "interest", "vault", "rewards"};

const ExtendedIndex& public_index() {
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

boost::asio::awaitable<Result<ValidatedResponse>> ExtendedClient::route_request(const ExtendedEntry& entry,
                                                                                Params params) const {
    const Row& row = *entry.row;
    const ExtendedParams p(std::move(params));
    VORN_CO_TRY(query, exchange::table::prepare(RouteRows{p}, row, p.view().pairs(), kRouteOptions));
    if (row.is_public()) co_return co_await public_get(std::string(row.path), std::move(query));
    co_return co_await private_get(std::string(row.path), std::move(query));
}

boost::asio::awaitable<Result<ValidatedResponse>> ExtendedClient::family_request(const ExtendedEntry& entry,
                                                                                 Params params) const {
    co_return co_await entry.op->run(*this, *entry.op, ExtendedParams(std::move(params)));
}

}  // namespace vorn::exchanges::extended
