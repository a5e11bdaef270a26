// Requests to the rows of the KuCoin request-table catalogue
// (tables/catalog_*.json: affiliate queries, broker sub-accounts, API keys,
// transfers, deposits, withdrawals and mark-ups, the KYC proxy-client
// submission, futures copy trading). Each parameter carries a JSON-Schema
// fragment and its place ("location": path, query, body or raw_body); every
// request is signed. A row with "confirm" needs the caller's confirm=true,
// which is checked and never sent.

#include "error/text.hpp"
#include "exchanges/kucoin/families.hpp"

namespace vorn::exchanges::kucoin {

namespace {

using params::invalid;

// Reads the "location" of the index-th raw field, so row.fields and the source's "fields" array
// must list parameters in the same order. A missing or non-string location yields an empty view,
// which catalog_plan treats like "body".
std::string_view location_of(const Row& row, std::size_t index) {
    const json::Value& field = row.source->get("fields")->as_array()[index];
    const json::Value* location = field.get("location");
    return location && location->is_string() ? std::string_view(location->as_string()) : std::string_view();
}

// True only when key exists in body as a JSON string equal to text; a missing member, a number or
// any other type reads false.
bool text_member_is(const json::Object& body, std::string_view key, std::string_view text) {
    const json::Value* v = body.find(key);
    return v && v->is_string() && v->as_string() == text;
}

}  // namespace

// The static reference is bound on the first call, and C++ runs that initialisation once even when
// first calls are concurrent.
const exchange::table::Table& catalog_table() {
    static const exchange::table::Table& table = exchange::table::exchange_table("kucoin", "catalog_");
    return table;
}

// Checks and places every field in row order, then applies the path-specific order and KYC checks,
// returning a call without sending it. The first failure ends planning.
Result<KucoinCall> KucoinClient::catalog_plan(const Row& row, Params params) const {
    std::vector<std::string_view> allowed;
    for (const auto& f : row.fields) allowed.push_back(f.name);
    const KucoinParams p(params);
    // confirm joins the allowed names only on flagged rows, so on any other row it fails
    // ensure_allowed; it is not a field, so it never reaches path, query or body.
    if (row.flag("confirm")) {
        allowed.push_back("confirm");
        if (p.get("confirm") != "true") return fail(invalid("API key deletion requires confirm=true"));
    }
    VORN_TRY_VOID(p.ensure_allowed(allowed));

    std::string path(row.path);
    Params query;
    json::Object body;
    for (std::size_t index = 0; index < row.fields.size(); ++index) {
        const auto& field = row.fields[index];
        const auto value = p.get(field.name);
        if (!value) {
            if (field.required) return fail(invalid(vorn::fill("{} is required", field.name)));
            continue;
        }
        VORN_TRY(encoded, field.spec.encode(*value));
        const json::Value* schema = field.schema;
        const json::Value* type = schema ? schema->get("type") : nullptr;
        // A field whose schema type is "number" carries the caller's text as given instead of the
        // spec's encoding.
        json::Value member = type && type->is_string() && type->as_string() == "number" ? json::Value(*value)
                                                                                         : std::move(encoded);
        const std::string_view location = location_of(row, index);
        if (location == "path") {
            // Path values must be non-empty and use only letters, digits, '_' and '-', so they
            // cannot add segments or query text; fill_path replaces every occurrence of the
            // placeholder.
            const bool ok = !value->empty() && std::all_of(value->begin(), value->end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                       c == '-';
            });
            if (!ok) return fail(invalid("invalid path identifier"));
            path = fill_path(path, concat("{", field.name, "}"), *value);
        } else if (location == "query") {
            query.emplace_back(std::string(field.name), std::string(*value));
        } else if (location == "raw_body") {
            json::Object* object = member.if_object();
            if (!object) return fail(invalid("body must be an object"));
            // raw_body replaces the whole body built so far. Body fields listed before it are
            // lost, and those after it are merged into the copied object.
            body = *object;
        } else {
            body.insert_or_assign(std::string(field.name), std::move(member));
        }
    }

    const bool posts = row.method == HttpMethod::Post;
    if (posts && row.path.find("copy-trade/futures/") != std::string_view::npos &&
        (row.path.ends_with("/orders") || row.path.ends_with("/test") || row.path.ends_with("/st-orders"))) {
        const json::Value* type = body.find("type");
        // A missing or non-string type counts as limit, so an order with only a size and no price
        // is refused.
        const bool limit = !type || !type->is_string() || type->as_string() == "limit";
        if (limit && !body.contains("price")) return fail(invalid("limit orders require price"));
        if (body.contains("stop") && (!body.contains("stopPrice") || !body.contains("stopPriceType"))) {
            return fail(invalid("stop requires stopPrice and stopPriceType"));
        }
    }
    // The proxy-client submission needs frontPhoto unless identityType is exactly the string
    // "bvn".
    if (row.path.ends_with("/proxyClient/submit") && !text_member_is(body, "identityType", "bvn") &&
        !body.contains("frontPhoto")) {
        return fail(invalid("frontPhoto required for this identityType"));
    }
    // Catalog calls are always signed, and the body slot starts empty.
    KucoinCall call{row.method, market_of(row.host), std::move(path), std::move(query), std::nullopt, true};
    // Only rows with a JSON body and the POST method get the serialised object; query pairs on a
    // POST row are refused later by unsigned_request.
    if (row.body == exchange::table::Body::Json && posts) call.body = json::Value(std::move(body)).dump();
    return call;
}

boost::asio::awaitable<Result<ValidatedResponse>> KucoinClient::catalog_request(const KucoinEntry& entry,
                                                                                Params params) const {
    VORN_CO_TRY(call, catalog_plan(*entry.row, std::move(params)));
    co_return co_await send(std::move(call));
}

}  // namespace vorn::exchanges::kucoin
