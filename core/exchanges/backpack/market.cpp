// The public operations are rows of tables/market.json (operations.cpp);
// this file holds the one composite among them: the constraints of an RFQ
// session, read out of the securities list.

#include "error/text.hpp"
#include "exchanges/backpack/client.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::backpack {

namespace {

constexpr std::string_view kRfqSuffix = "_USDC_RFQ";

// The first element of an array whose member `key` is a text equal to
// `value` in any ASCII case.
const json::Value* find_named(const json::Value* list, std::string_view key, std::string_view value) {
    const json::Array* items = list ? list->if_array() : nullptr;
    if (!items) return nullptr;
    for (const auto& item : *items) {
        const json::Value* v = item.get(key);
        if (v && v->is_string() && text::ascii_iequals(v->as_string(), value)) return &item;
    }
    return nullptr;
}

}  // namespace

boost::asio::awaitable<Result<ValidatedResponse>> BackpackClient::rfq_constraints(const BackpackParams& params) const {
    VORN_CO_TRY(given, params.required_any({"product_symbol", "symbol"}));
    VORN_CO_TRY(symbol, exchange_symbol(given));
    if (!symbol.ends_with(kRfqSuffix)) co_return fail_message("Backpack RFQ constraints require an *_USDC_RFQ symbol");
    const std::string asset = symbol.substr(0, symbol.size() - kRfqSuffix.size());
    VORN_CO_TRY(session_name, params.required("sessionName"));
    const std::string session_text(session_name);
    VORN_CO_TRY(response, co_await public_get("/api/v1/securities", {}));
    const json::Value* security = find_named(&response.data, "asset", asset);
    if (!security) co_return fail_message(fill("unknown Backpack RFQ security: {}", asset));
    const json::Value* session = find_named(security->get("sessions"), "name", session_text);
    if (!session) co_return fail_message(fill("unknown Backpack session {} for {}", session_text, asset));
    json::Object out;
    out.push_back("asset", json::Value(asset));
    out.push_back("symbol", json::Value(symbol));
    out.push_back("session", *session);
    response.data = json::Value(std::move(out));
    co_return std::move(response);
}

}  // namespace vorn::exchanges::backpack
