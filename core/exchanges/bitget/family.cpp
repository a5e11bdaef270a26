// A hand-written family operation planned from its record (FamilyOp in
// client.hpp): its checks in order, its rule, then the query or body of its
// listed names, the symbol step and the fixed pairs.

#include "error/text.hpp"
#include "exchanges/bitget/families.hpp"

namespace vorn::exchanges::bitget {

namespace trade {

Status require_uta_symbol(const BitgetParams& params) {
    if (params.has("product_symbol") || params.has("symbol")) return {};
    return fail_message("Specify product_symbol or symbol.");
}

}  // namespace trade

namespace {

Status run_checks(std::string_view checks, const BitgetParams& params) {
    for (std::string_view token : NameList(checks)) {
        if (token == "@uta") {
            VORN_TRY_VOID(trade::require_uta_symbol(params));
        } else if (token.find('|') != std::string_view::npos) {
            // "a|b" lists the alternatives; the message joins them with " or ".
            bool given = false;
            for (std::string_view name : NameList(token, '|')) given = given || params.has(name);
            if (!given) {
                std::string joined;
                for (std::string_view name : NameList(token, '|')) {
                    if (!joined.empty()) joined += " or ";
                    joined += name;
                }
                return fail_message(fill("Specify {}.", joined));
            }
        } else {
            VORN_TRY_VOID(params.required(token));
        }
    }
    return {};
}

void push_fixed(Params& query, std::string_view fixed) {
    for (std::string_view pair : NameList(fixed)) {
        const std::size_t eq = pair.find('=');
        query.emplace_back(std::string(pair.substr(0, eq)), std::string(pair.substr(eq + 1)));
    }
}

void insert_fixed(json::Object& body, std::string_view fixed) {
    for (std::string_view pair : NameList(fixed)) {
        const std::size_t eq = pair.find('=');
        body.insert_or_assign(std::string(pair.substr(0, eq)), json::Value(pair.substr(eq + 1)));
    }
}

}  // namespace

Planned BitgetClient::family_plan(const FamilyOp& op, const Params& pairs) const {
    const BitgetParams params(pairs);
    if (op.plan) return op.plan(*this, op, params);
    VORN_TRY_VOID(run_checks(op.checks, params));
    if (op.rule) VORN_TRY_VOID(op.rule(params));
    if (op.method == HttpMethod::Get) {
        Params query = params.only(NameList(op.sent));
        VORN_TRY_VOID(push_symbol(op.symbol, query, params));
        push_fixed(query, op.fixed);
        return BitgetCall::get(op.path, std::move(query));
    }
    json::Value body = params.body(NameList(op.sent));
    VORN_TRY_VOID(insert_symbol(op.symbol, body.as_object(), params));
    insert_fixed(body.as_object(), op.fixed);
    return BitgetCall::post(op.path, body);
}

BitgetClient::Served BitgetClient::family_request(const Entry& entry, Params params) const {
    VORN_CO_TRY(call, family_plan(*entry.op, params));
    co_return co_await send(std::move(call));
}

}  // namespace vorn::exchanges::bitget
