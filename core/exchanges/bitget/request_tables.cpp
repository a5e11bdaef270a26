// The request-table catalogue (tables/requests_*.json, 224 rows in thirteen
// documents): broker and affiliate management, CFD trading, copy trading,
// institutional loans, P2P, tax records, earn products, stock-plus trading
// and a few public statistics. Each field says where it travels ("query" or
// "body") and is encoded by its schema; a row with "confirm" runs only with
// confirm=true, which is never sent. Catalogue operations take Bitget's own
// symbols: nothing is mapped.

#include "error/text.hpp"
#include "exchanges/bitget/families.hpp"

namespace vorn::exchanges::bitget {

const exchange::table::Table& catalog_table() {
    static const exchange::table::Table& table = exchange::table::exchange_table(kExchange, "requests_");
    return table;
}

Planned BitgetClient::catalog_plan(const Row& row, const Params& pairs) const {
    const BitgetParams params(pairs);
    std::vector<std::string_view> allowed = row.accepts;
    if (row.flag("confirm")) {
        allowed.push_back("confirm");
        if (params.get("confirm") != "true") return fail(params::schema_invalid("confirm=true is required"));
    }
    VORN_TRY_VOID(params.ensure_allowed(allowed, false));
    Params query;
    json::Object body;
    bool has_body = false;
    for (const auto& field : row.fields) {
        const bool in_query = field.location == "query";
        has_body = has_body || !in_query;
        const auto value = params.get(field.name);
        if (!value) {
            if (field.required) return fail(params::schema_invalid(concat("missing ", field.name)));
            continue;
        }
        VORN_TRY(encoded, field.spec.encode(*value));
        if (in_query) {
            query.emplace_back(std::string(field.name), std::string(*value));
        } else {
            body.insert_or_assign(std::string(field.name), std::move(encoded));
        }
    }
    if (row.method == HttpMethod::Get) {
        if (row.is_public()) return BitgetCall::public_get(row.path, std::move(query));
        return BitgetCall::get(row.path, std::move(query));
    }
    // The query of a POST travels in the URL, where the signature covers it.
    BitgetCall call{HttpMethod::Post, std::string(row.path), std::move(query), std::nullopt, row.is_public()};
    if (has_body) call.body = json::Value(std::move(body)).dump();
    return call;
}

BitgetClient::Served BitgetClient::catalog_request(const Entry& entry, Params params) const {
    VORN_CO_TRY(call, catalog_plan(*entry.row, params));
    co_return co_await send(std::move(call));
}

}  // namespace vorn::exchanges::bitget
