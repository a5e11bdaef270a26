// Named operations: the input contracts once per call (and, for private
// names, the operation guards), then one look-up in the public or the
// private name index, built once per process. The order of the additions is
// the documented precedence; the name sets of the families do not overlap,
// and the private index never falls back to public operations.

#include "error/text.hpp"
#include "exchanges/backpack/client.hpp"
#include "kit/input_contracts/input_contracts.hpp"
#include "kit/operation_guards/operation_guards.hpp"

namespace vorn::exchanges::backpack {

namespace {

using exchange::table::exchange_table;

constexpr std::string_view kExchange = "backpack";

bool is_public_row(const Row& row) { return row.is_public(); }
bool is_private_row(const Row& row) { return !row.is_public(); }
bool any_row(const Row&) { return true; }

template <std::size_t N>
auto family(const char (&name)[N]) {
    return [name](const Row& row) { return row.text("family") == std::string_view(name, N - 1); };
}

const BackpackClient::Index& public_index() {
    static const BackpackClient::Index index = [] {
        BackpackClient::Index ix;
        // schema_borrow_lend, schema_prediction, schema_vault: in that order.
        ix.add_rows(schema_table(), is_public_row, &BackpackClient::schema_request);
        ix.add_rows(market_table(), any_row, &BackpackClient::operation_request);
        return ix;
    }();
    return index;
}

const BackpackClient::Index& private_index() {
    static const BackpackClient::Index index = [] {
        BackpackClient::Index ix;
        ix.add_rows(route_table(), family("quote"), &BackpackClient::route_request);
        ix.add_rows(route_table(), family("withdrawal"), &BackpackClient::route_request);
        ix.add_rows(schema_table(), is_private_row, &BackpackClient::schema_request);
        ix.add_rows(route_table(), family("strategy"), &BackpackClient::strategy_request);
        ix.add_rows(account_table(), any_row, &BackpackClient::operation_request);
        ix.add_rows(rfq_table(), any_row, &BackpackClient::operation_request);
        ix.add_rows(trade_table(), any_row, &BackpackClient::operation_request);
        return ix;
    }();
    return index;
}

}  // namespace

const exchange::table::Table& market_table() { return exchange_table(kExchange, "market"); }
const exchange::table::Table& account_table() { return exchange_table(kExchange, "account"); }
const exchange::table::Table& rfq_table() { return exchange_table(kExchange, "rfq"); }
const exchange::table::Table& trade_table() { return exchange_table(kExchange, "trade"); }
const exchange::table::Table& route_table() { return exchange_table(kExchange, "routes"); }
const exchange::table::Table& schema_table() { return exchange_table(kExchange, "schema_"); }

boost::asio::awaitable<Result<ValidatedResponse>> BackpackClient::public_request(std::string name,
                                                                                 Params params) const {
    VORN_CO_TRY_VOID(input_contracts::pairs(kExchange, name, params));
    const Entry* entry = public_index().find(name);
    if (!entry) co_return fail_message(fill("unsupported Backpack public method: {}", name));
    co_return co_await entry->call(*this, std::move(params));
}

boost::asio::awaitable<Result<ValidatedResponse>> BackpackClient::private_request(std::string name,
                                                                                  Params params) const {
    VORN_CO_TRY_VOID(input_contracts::pairs(kExchange, name, params));
    VORN_CO_TRY(guarded, operation_guards::validate(kExchange, name, std::move(params)));
    const Entry* entry = private_index().find(name);
    if (!entry) co_return fail_message(fill("unsupported Backpack private method: {}", name));
    co_return co_await entry->call(*this, std::move(guarded));
}

}  // namespace vorn::exchanges::backpack
