// The rows of the market, account, RFQ and order tables: checked through the
// table engine by their rules (rules.cpp), the order rows by the order
// family's own check (trade.cpp), then sent. A GET sends the caller's pairs of the row's
// fields, in the caller's order (without the symbol selector, whose mapped
// value follows as "symbol"); other methods send the JSON body the row
// describes.

#include "exchanges/backpack/client.hpp"
#include "exchanges/backpack/rules.hpp"
#include "kit/table/engine.hpp"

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

namespace {

using exchange::table::Step;

// The names, selector and groups; each field in row order (presence, the
// first value's choices, then its own checks); then the row's named rule.
constexpr Step kOrder[] = {Step::Check, Step::Fields, Step::Rules};
constexpr exchange::table::SendOptions kOptions{.names = {.blanks = true}, .order = kOrder};

// The client as the table engine sees an operation row: its checks only;
// the request is built from the caller's pairs once they pass.
struct OperationRows {
    using Checked = const Params*;

    const exchange::ParamTexts& param_texts() const { return kParamTexts; }
    Status check(const Row& row, const exchange::ParamView& params) const {
        return rules::check_names(row, BackpackParams(params.pairs()));
    }
    Checked start(const Row&, const exchange::ParamView& params) const { return &params.pairs(); }
    Status place(Checked& pairs, const Row& row, const exchange::table::Field& field, std::string_view, bool) const {
        return rules::check_field(row, static_cast<std::size_t>(&field - row.fields.data()), BackpackParams(*pairs));
    }
    Status rules(const Row& row, const exchange::ParamView& params) const {
        return rules::check_rule(row, BackpackParams(params.pairs()));
    }
};

}  // namespace

boost::asio::awaitable<Result<ValidatedResponse>> BackpackClient::operation_request(const Entry& entry,
                                                                                    Params params) const {
    const Row& row = *entry.row;
    const BackpackParams view(params);
    const std::string_view rule = row.text("rule");
    if (rule == "order") {
        VORN_CO_TRY_VOID(rules::validate_order_params(row, view, row.text("order_type")));
        co_return co_await order_request(row, view);
    }
    VORN_CO_TRY_VOID(exchange::table::prepare(OperationRows{}, row, params, kOptions));
    if (row.text("compose") == "rfq_constraints") co_return co_await rfq_constraints(view);
    if (rule == "batch") co_return co_await order_request(row, view);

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
