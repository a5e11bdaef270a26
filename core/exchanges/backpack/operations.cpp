// The rows of the market, account, RFQ and order tables: checked by their
// rules (rules.cpp), then sent. A GET sends the caller's pairs of the row's
// fields, in the caller's order (without the symbol selector, whose mapped
// value follows as "symbol"); other methods send the JSON body the row
// describes.

#include "exchanges/backpack/client.hpp"
#include "exchanges/backpack/rules.hpp"

namespace vorn::exchanges::backpack {

namespace {

// The names a GET row sends from the caller's pairs.
std::vector<std::string_view> query_names(const Row& row) {
    const bool mapped = !row.text("selector").empty();
    std::vector<std::string_view> out;
    for (const auto& field : row.fields) {
        if (mapped && (field.name == "product_symbol" || field.name == "symbol")) continue;
        out.push_back(field.name);
    }
    return out;
}

}  // namespace

Result<json::Value> BackpackClient::row_body(const Row& row, const BackpackParams& params) const {
    json::Value body{json::Object()};
    const std::string_view symbol_at = row.text("body_symbol");
    if (symbol_at == "first") VORN_TRY_VOID(insert_required_symbol(body, params));
    std::vector<std::string_view> order = row.texts("body_order");
    if (order.empty()) order = rules::names_with(row, "body");
    for (std::string_view name : order) {
        const json::Value& field = rules::field_object(row, static_cast<std::size_t>(row.field(name) - row.fields.data()));
        const std::string_view kind = field.get("body")->as_string();
        if (kind == "integer") {
            params::insert_optional_integer(body, name, params.get(name));
        } else if (kind == "boolean") {
            if (auto b = params.flag(name)) body.as_object().insert_or_assign(std::string(name), json::Value(*b));
        } else {
            params::insert_optional_string(body, name, params.get(name));
        }
    }
    if (symbol_at == "last") VORN_TRY_VOID(insert_required_symbol(body, params));
    return body;
}

boost::asio::awaitable<Result<ValidatedResponse>> BackpackClient::operation_request(const Entry& entry,
                                                                                    Params params) const {
    const Row& row = *entry.row;
    const BackpackParams view(params);
    VORN_CO_TRY_VOID(rules::check(row, view));
    if (row.text("compose") == "rfq_constraints") co_return co_await rfq_constraints(view);
    const std::string_view rule = row.text("rule");
    if (rule == "order" || rule == "batch") co_return co_await order_request(row, view);

    std::string path(row.path);
    if (row.method == HttpMethod::Get) {
        Params query = view.only(query_names(row));
        const std::string_view selector = row.text("selector");
        if (selector == "required") VORN_CO_TRY_VOID(push_required_symbol(query, view));
        if (selector == "optional") VORN_CO_TRY_VOID(push_optional_symbol(query, view));
        if (row.is_public()) co_return co_await public_get(std::move(path), std::move(query));
        co_return co_await private_get(std::string(row.text("instruction")), std::move(path), std::move(query));
    }
    VORN_CO_TRY(body, row_body(row, view));
    co_return co_await private_body_request(row.method, std::string(row.text("instruction")), std::move(path),
                                            std::move(body), {});
}

}  // namespace vorn::exchanges::backpack
