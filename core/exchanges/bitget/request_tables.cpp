// The request-table catalogue (tables/requests_*.json, 224 rows in thirteen
// documents): broker and affiliate management, CFD trading, copy trading,
// institutional loans, P2P, tax records, earn products, stock-plus trading
// and a few public statistics. Each field says where it travels ("query" or
// "body") and is encoded by its schema; a row with "confirm" runs only with
// confirm=true, which is never sent. Catalogue operations take Bitget's own
// symbols: nothing is mapped.

#include "error/text.hpp"
#include "exchanges/bitget/families.hpp"
#include "kit/table/engine.hpp"

namespace vorn::exchanges::bitget {

const exchange::table::Table& catalog_table() {
    static const exchange::table::Table& table = exchange::table::exchange_table(kExchange, "requests_");
    return table;
}

namespace {

constexpr exchange::ParamTexts kCatalogTexts{
    .unknown = kParamTexts.unknown,
    .missing = "Bitget: missing {}",
    .invalid = kParamTexts.invalid,
};
constexpr exchange::table::Step kOrder[] = {exchange::table::Step::Check, exchange::table::Step::Unknown,
                                            exchange::table::Step::Fields};
constexpr exchange::table::SendOptions kOptions{.names = {.blanks = true}, .order = kOrder};

// A request as its fields place it: the "query" fields in the query, the
// others in the JSON body.
struct Draft {
    Params query;
    json::Object body;
    bool has_body = false;
};

// A catalogue row as the table engine sees it: confirm=true where the row
// asks for it, the names, then each field in row order (a blank value is a
// value), encoded by its schema.
struct CatalogRows {
    const exchange::ParamTexts& param_texts() const { return kCatalogTexts; }

    Status check(const Row& row, const exchange::ParamView& params) const {
        if (row.flag("confirm") && params.get("confirm") != "true") {
            return fail(params::schema_invalid("confirm=true is required"));
        }
        return {};
    }

    Draft start(const Row& row, const exchange::ParamView&) const {
        Draft draft;
        for (const auto& field : row.fields) draft.has_body = draft.has_body || field.location != "query";
        return draft;
    }

    Status place(Draft& draft, const Row&, const exchange::table::Field& field, std::string_view value, bool) const {
        VORN_TRY(encoded, field.spec.encode(value));
        if (field.location == "query") {
            draft.query.emplace_back(std::string(field.name), std::string(value));
        } else {
            draft.body.insert_or_assign(std::string(field.name), std::move(encoded));
        }
        return {};
    }
};

}  // namespace

Planned BitgetClient::catalog_plan(const Row& row, const Params& pairs) const {
    VORN_TRY(draft, exchange::table::prepare(CatalogRows{}, row, pairs, kOptions));
    if (row.method == HttpMethod::Get) {
        if (row.is_public()) return BitgetCall::public_get(row.path, std::move(draft.query));
        return BitgetCall::get(row.path, std::move(draft.query));
    }
    // The query of a POST travels in the URL, where the signature covers it.
    BitgetCall call{HttpMethod::Post, std::string(row.path), std::move(draft.query), std::nullopt, row.is_public()};
    if (draft.has_body) call.body = json::Value(std::move(draft.body)).dump();
    return call;
}

BitgetClient::Served BitgetClient::catalog_request(const Entry& entry, Params params) const {
    VORN_CO_TRY(call, catalog_plan(*entry.row, params));
    co_return co_await send(std::move(call));
}

}  // namespace vorn::exchanges::bitget
