// The public and private dispatchers. The first entry added for a name wins,
// so the order of the `add` calls below is the documented precedence:
// public names go to the schema-table families (only the market family
// serves the public road), then the market operations; private names to the
// field-schema endpoints, the schema-table families (all but market), then
// the account and trading operations, which first check recvWindow.

#include "error/text.hpp"
#include "kit/input_contracts/input_contracts.hpp"
#include "exchanges/mexc/client.hpp"
#include "exchanges/mexc/trade.hpp"
#include "kit/operation_guards/operation_guards.hpp"

namespace vorn::exchanges::mexc {

namespace {

using exchange::table::Row;

bool market_family(const Row& row) { return row.text("family") == "market"; }

const MexcClient::Index& public_index() {
    static const MexcClient::Index index = [] {
        MexcClient::Index ix;
        ix.add_rows(schema_family_table(), market_family, &MexcClient::schema_family_request);
        ix.add_ops(market_operations(), &MexcClient::operation_request);
        return ix;
    }();
    return index;
}

const MexcClient::Index& private_index() {
    static const MexcClient::Index index = [] {
        MexcClient::Index ix;
        ix.add_rows(field_schema_table(), [](const Row&) { return true; }, &MexcClient::field_schema_request);
        ix.add("place_contract_batch_orders", &MexcClient::field_schema_request);
        ix.add_rows(schema_family_table(), [](const Row& r) { return !market_family(r); },
                    &MexcClient::schema_family_request);
        ix.add_ops(account_operations(), &MexcClient::windowed_operation_request);
        ix.add_ops(spot_trade_operations(), &MexcClient::windowed_operation_request);
        ix.add_ops(contract_trade_operations(), &MexcClient::windowed_operation_request);
        ix.add_ops(conditional_trade_operations(), &MexcClient::windowed_operation_request);
        return ix;
    }();
    return index;
}

}  // namespace

Served MexcClient::operation_request(const Entry& entry, Params params) const {
    return entry.op->run(*this, *entry.op, std::move(params));
}

Served MexcClient::windowed_operation_request(const Entry& entry, Params params) const {
    VORN_CO_TRY_VOID(params::validate_u64_range(params, "recvWindow", 1, 60000));
    co_return co_await entry.op->run(*this, *entry.op, std::move(params));
}

Served MexcClient::public_request(std::string name, Params params) const {
    VORN_CO_TRY_VOID(input_contracts::pairs(kExchange, name, params));
    const auto* entry = public_index().find(name);
    if (!entry) co_return fail_message(concat("unsupported MEXC public method: ", name));
    co_return co_await entry->call(*this, std::move(params));
}

Served MexcClient::private_request(std::string name, Params params) const {
    VORN_CO_TRY_VOID(input_contracts::pairs(kExchange, name, params));
    VORN_CO_TRY(guarded, operation_guards::validate(kExchange, name, std::move(params)));
    const auto* entry = private_index().find(name);
    if (!entry) co_return fail_message(concat("unsupported MEXC private method: ", name));
    co_return co_await entry->call(*this, std::move(guarded));
}

Served MexcClient::public_request_boxed(std::string method, Params params) const {
    return public_request(std::move(method), std::move(params));
}

Served MexcClient::private_request_boxed(std::string method, Params params) const {
    return private_request(std::move(method), std::move(params));
}

}  // namespace vorn::exchanges::mexc
