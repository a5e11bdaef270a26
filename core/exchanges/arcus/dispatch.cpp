// The public and private dispatchers: which table rows and families serve
// which names. The first entry added for a name wins, so the order of the
// `add` calls below is the documented precedence: the field-schema
// catalogue, the metadata service, then for public names the API-key query
// and the fixed GET routes, for private names the internal transfer, the
// caller-signed API-key requests and the signed trading operations.
//
// The spot client's dispatchers follow: the wallet queries, then the
// router's operations; its one private name is the signed quote.
//
// A row is public when it is a read sent unsigned; every write is a private
// name, signed here or, for a body the wallet signed, sent as given.

#include "error/text.hpp"
#include "exchanges/arcus/client.hpp"
#include "exchanges/arcus/spot.hpp"
#include "kit/input_contracts/input_contracts.hpp"

namespace vorn::exchanges::arcus {

namespace {

using exchange::table::Row;

constexpr std::string_view kExchange = "arcus";

bool public_row(const Row& row) { return row.is_public() && row.method == http::HttpMethod::Get; }
bool private_row(const Row& row) { return !public_row(row); }

const ArcusClient::Index& public_index() {
    static const ArcusClient::Index index = [] {
        ArcusClient::Index ix;
        ix.add_rows(field_schema_table(), public_row, &ArcusClient::field_schema_request);
        ix.add_rows(metadata_table(), public_row, &ArcusClient::metadata_request);
        ix.add("get_api_keys", &ArcusClient::api_keys_request);
        ix.add_ops(public_routes(), &ArcusClient::route_request);
        return ix;
    }();
    return index;
}

const ArcusClient::Index& private_index() {
    static const ArcusClient::Index index = [] {
        ArcusClient::Index ix;
        ix.add_rows(field_schema_table(), private_row, &ArcusClient::field_schema_request);
        ix.add_rows(metadata_table(), private_row, &ArcusClient::metadata_request);
        ix.add("submit_internal_transfer", &ArcusClient::transfer_request);
        ix.add_family({"create_api_key_signed", "revoke_api_key_signed"}, &ArcusClient::api_keys_request);
        ix.add_ops(trading_operations(), &ArcusClient::trade_request);
        return ix;
    }();
    return index;
}

}  // namespace

const exchange::table::Table& field_schema_table() {
    static const auto& table = exchange::table::exchange_table(kExchange, "field_schemas_");
    return table;
}

const exchange::table::Table& metadata_table() {
    static const auto& table = exchange::table::exchange_table(kExchange, "metadata");
    return table;
}

Task<ValidatedResponse> ArcusClient::public_request(std::string name, Params pairs) const {
    VORN_CO_TRY_VOID(input_contracts::pairs(kExchange, name, pairs));
    const auto* entry = public_index().find(name);
    if (!entry) {
        VORN_CO_TRY_VOID(query_validation::query(name, pairs));
        co_return fail_message(fill("unknown Arcus public method: {}", name));
    }
    co_return co_await entry->call(*this, std::move(pairs));
}

Task<ValidatedResponse> ArcusClient::private_request(std::string name, Params pairs) const {
    VORN_CO_TRY_VOID(input_contracts::pairs(kExchange, name, pairs));
    const auto* entry = private_index().find(name);
    if (!entry) {
        VORN_CO_TRY(request, co_await single_order_request(std::move(name), std::move(pairs)));
        co_return co_await execute(std::move(request));
    }
    co_return co_await entry->call(*this, std::move(pairs));
}

Task<http::HttpRequest> ArcusClient::build_private_request(std::string name, Params pairs) const {
    const auto* entry = private_index().find(name);
    if (entry && entry->op) co_return co_await (this->*entry->op->build)(*entry->op, std::move(pairs));
    co_return co_await single_order_request(std::move(name), std::move(pairs));
}

Task<ValidatedResponse> ArcusClient::trade_request(const Entry& entry, Params pairs) const {
    VORN_CO_TRY(request, co_await (this->*entry.op->build)(*entry.op, std::move(pairs)));
    co_return co_await execute(std::move(request));
}

Task<ValidatedResponse> ArcusClient::transfer_request(const Entry&, Params pairs) const {
    return submit_internal_transfer_request(std::move(pairs));
}

namespace spot {

namespace {

const ArcusSpotClient::Index& spot_public_index() {
    static const ArcusSpotClient::Index index = [] {
        ArcusSpotClient::Index ix;
        ix.add_ops(wallet_operations(), &ArcusSpotClient::wallet_request);
        ix.add_family({"get_tokens", "health", "get_status", "get_price", "get_quote"}, &ArcusSpotClient::router_request);
        return ix;
    }();
    return index;
}

const ArcusSpotClient::Index& spot_private_index() {
    static const ArcusSpotClient::Index index = [] {
        ArcusSpotClient::Index ix;
        ix.add("submit_signed_quote", &ArcusSpotClient::signed_quote_request);
        return ix;
    }();
    return index;
}

}  // namespace

Task<ValidatedResponse> ArcusSpotClient::public_request(std::string name, Params pairs) const {
    VORN_CO_TRY_VOID(input_contracts::pairs(kExchange, name, pairs));
    const auto* entry = spot_public_index().find(name);
    if (!entry) co_return fail_message(fill("unknown Arcus spot public method: {}", name));
    co_return co_await entry->call(*this, std::move(pairs));
}

Task<ValidatedResponse> ArcusSpotClient::private_request(std::string name, Params pairs) const {
    VORN_CO_TRY_VOID(input_contracts::pairs(kExchange, name, pairs));
    const auto* entry = spot_private_index().find(name);
    if (!entry) co_return fail_message(fill("unknown Arcus spot private method: {}", name));
    co_return co_await entry->call(*this, std::move(pairs));
}

}  // namespace spot

}  // namespace vorn::exchanges::arcus
