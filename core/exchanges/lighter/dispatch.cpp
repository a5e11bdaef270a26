// The named operations: one look-up per call in an index built once per
// process. The additions follow the documented order of the families: for
// public calls the explorer, the transaction look-up, the deposits, then the
// market and account queries; for private calls the field-schema endpoints,
// the explorer, the account endpoints, the leases, the trading operations,
// then the account queries. A family that serves only the other kind of call
// checks an explorer operation's parameters before it declines it.

#include "error/text.hpp"
#include "kit/dispatch.hpp"
#include "kit/input_contracts/input_contracts.hpp"
#include "exchanges/lighter/endpoints.hpp"
#include "exchanges/lighter/trade.hpp"

namespace vorn::exchanges::lighter {
namespace {

using Index = LighterClient::Index;
using exchange::table::Row;
using exchange::table::Table;

const Table& explorer_rows() {
    static const Table& t = endpoints::table("explorer");
    return t;
}
const Table& transaction_rows() {
    static const Table& t = endpoints::table("transactions");
    return t;
}
const Table& deposit_rows() {
    static const Table& t = endpoints::table("deposits");
    return t;
}
const Table& public_rows() {
    static const Table& t = endpoints::table("public_");
    return t;
}
const Table& field_schema_rows() {
    static const Table& t = endpoints::table("field_schemas_");
    return t;
}
const Table& account_rows() {
    static const Table& t = endpoints::table("account");
    return t;
}
const Table& lease_rows() {
    static const Table& t = endpoints::table("leases");
    return t;
}
const Table& trade_rows() {
    static const Table& t = endpoints::table("trade");
    return t;
}
const Table& private_rows() {
    static const Table& t = endpoints::table("private");
    return t;
}

bool serves(const Row& row, std::string_view kind) { return row.text("serves") == kind; }

const Index& public_index() {
    static const Index index = [] {
        Index ix;
        auto all = [](const Row&) { return true; };
        ix.add_rows(explorer_rows(), [](const Row& r) { return serves(r, "public"); }, &LighterClient::endpoint_request);
        ix.add_rows(explorer_rows(), [](const Row& r) { return serves(r, "private"); }, &LighterClient::declined_public);
        ix.add_rows(transaction_rows(), all, &LighterClient::endpoint_request);
        ix.add_rows(deposit_rows(), all, &LighterClient::endpoint_request);
        ix.add_rows(public_rows(), all, &LighterClient::endpoint_request);
        return ix;
    }();
    return index;
}

const Index& private_index() {
    static const Index index = [] {
        Index ix;
        auto all = [](const Row&) { return true; };
        ix.add_rows(field_schema_rows(), all, &LighterClient::field_schema_request);
        ix.add_rows(explorer_rows(), [](const Row& r) { return serves(r, "private"); }, &LighterClient::endpoint_request);
        ix.add_rows(explorer_rows(), [](const Row& r) { return serves(r, "public"); }, &LighterClient::declined_private);
        ix.add_rows(account_rows(), all, &LighterClient::endpoint_request);
        ix.add_rows(lease_rows(), all, &LighterClient::endpoint_request);
        ix.add_ops(trade::tx_operations(), &LighterClient::transaction_request);
        ix.add_rows(trade_rows(), all, &LighterClient::endpoint_request);
        ix.add_rows(private_rows(), all, &LighterClient::endpoint_request);
        return ix;
    }();
    return index;
}

}  // namespace

boost::asio::awaitable<Result<ValidatedResponse>> LighterClient::public_request(std::string name,
                                                                                Params params) const {
    VORN_CO_TRY_VOID(input_contracts::pairs("lighter", name, params));
    if (const auto* entry = public_index().find(name)) co_return co_await entry->call(*this, std::move(params));
    co_return fail_message(fill("unsupported Lighter public method: {}", name));
}

boost::asio::awaitable<Result<ValidatedResponse>> LighterClient::private_request(std::string name,
                                                                                 Params params) const {
    VORN_CO_TRY_VOID(input_contracts::pairs("lighter", name, params));
    if (const auto* entry = private_index().find(name)) co_return co_await entry->call(*this, std::move(params));
    co_return fail_message(fill("unsupported Lighter private method: {}", name));
}

}  // namespace vorn::exchanges::lighter
