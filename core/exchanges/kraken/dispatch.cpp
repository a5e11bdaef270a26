// The public and private dispatchers: which catalogue rows and families
// serve which names. The first entry added for a name wins, so the order of
// the `add` calls below is the documented precedence: for private names the
// field-schema catalogue, the endpoint table, then trading controls,
// account, earn and trade; for public names the endpoint table, then the
// market operations.

#include "error/text.hpp"
#include "kit/input_contracts/input_contracts.hpp"
#include "exchanges/kraken/client.hpp"

namespace vorn::exchanges::kraken {

namespace {

using exchange::table::Row;

const KrakenClient::Index& public_index() {
    static const KrakenClient::Index index = [] {
        KrakenClient::Index ix;
        ix.add_rows(endpoint_table(), [](const Row& r) { return r.is_public(); }, &KrakenClient::table_request);
        ix.add_ops(market_operations(), &KrakenClient::operation_request);
        return ix;
    }();
    return index;
}

const KrakenClient::Index& private_index() {
    static const KrakenClient::Index index = [] {
        KrakenClient::Index ix;
        const auto is_signed = [](const Row& r) { return !r.is_public(); };
        ix.add_rows(field_schema_table(), is_signed, &KrakenClient::field_schema_request);
        ix.add_rows(endpoint_table(), is_signed, &KrakenClient::table_request);
        ix.add_ops(trading_controls_operations(), &KrakenClient::operation_request);
        ix.add_ops(account_operations(), &KrakenClient::operation_request);
        ix.add_ops(earn_operations(), &KrakenClient::operation_request);
        ix.add_ops(trade_operations(), &KrakenClient::operation_request);
        return ix;
    }();
    return index;
}

}  // namespace

Served KrakenClient::operation_request(const Entry& entry, Params params) const {
    return entry.op->run(*this, *entry.op, std::move(params));
}

Served KrakenClient::public_request(std::string name, Params params) const {
    VORN_CO_TRY_VOID(input_contracts::pairs(kExchange, name, params));
    const auto* entry = public_index().find(name);
    if (!entry) co_return fail_message(concat("unsupported Kraken public method: ", name));
    co_return co_await entry->call(*this, std::move(params));
}

Served KrakenClient::private_request(std::string name, Params params) const {
    VORN_CO_TRY_VOID(input_contracts::pairs(kExchange, name, params));
    const auto* entry = private_index().find(name);
    if (!entry) co_return fail_message(concat("unsupported Kraken private method: ", name));
    co_return co_await entry->call(*this, std::move(params));
}

Served KrakenClient::public_request_boxed(std::string method, Params params) const {
    return public_request(std::move(method), std::move(params));
}

Served KrakenClient::private_request_boxed(std::string method, Params params) const {
    return private_request(std::move(method), std::move(params));
}

}  // namespace vorn::exchanges::kraken
