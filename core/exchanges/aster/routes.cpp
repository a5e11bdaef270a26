// The route-table families: the prediction market, the market table, assets,
// sub-accounts and agents. The indexes (dispatch.cpp) give each the rows of
// its table that serve their mode.

#include <vector>

#include "decimal/decimal.hpp"
#include "encoding/encoding.hpp"
#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "kit/table/table.hpp"
#include "exchanges/aster/client.hpp"
#include "kit/schema/schema.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::aster {
namespace {

using exchange::table::Row;
using params::kMax;
using Outcome = std::optional<Result<ValidatedResponse>>;

std::vector<std::string_view> field_names(const Row& row) {
    std::vector<std::string_view> out;
    for (const auto& f : row.fields) out.push_back(f.name);
    return out;
}

// Required names present; present values decoded by their kind; only the
// row's names, once each, none blank; required names not blank.
Status row_checks(const Row& row, const AsterParams& p) {
    for (const auto& f : row.fields) {
        if (f.required && !p.has(f.name)) return std::unexpected(schema::invalid(f.name, "required parameter is missing"));
    }
    for (const auto& f : row.fields) {
        auto value = p.get(f.name);
        if (!value) continue;
        std::string_view kind = "string";
        if (f.kind == "decimal") {
            kind = "decimal";
        } else if (f.kind == "uint") {
            kind = "uint";
        } else if (value->starts_with('{') || value->starts_with('[')) {
            kind = "json";
        }
        auto decoded = schema::decode(f.name, *value, kind);
        if (!decoded) return std::unexpected(std::move(decoded.error()));
    }
    auto names = field_names(row);
    VORN_TRY_VOID(p.ensure_allowed(names));
    for (const auto& f : row.fields) {
        if (f.required) VORN_TRY_VOID(p.required(f.name));
    }
    return {};
}

Status counters_at_least_one(const AsterParams& p) {
    for (std::string_view name : {"page", "size", "id", "nonce", "expired"}) {
        if (p.has(name)) VORN_TRY_VOID(p.required_u64_range(name, 1, kMax));
    }
    return {};
}

// "0x" and 130 hexadecimal digits, or Base58 of 64 bytes.
bool signature_text(std::string_view text) {
    if (text.size() == 132 && text.starts_with("0x")) {
        bool hex = true;
        for (char c : text.substr(2)) {
            hex = hex && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
        }
        if (hex) return true;
    }
    auto decoded = encoding::base58_decode(text);
    return decoded && decoded->size() == 64;
}

Status boolean_text(const AsterParams& p, std::string_view name) {
    return p.optional_one_of(name, {"true", "false"});
}

// Signed here: a private row whose caller does not bring the signature
// ("presigned").
bool signs(const Row& row) { return !row.is_public() && !row.flag("presigned"); }

}  // namespace

const exchange::table::Table& route_table(std::string_view prefix) {
    if (prefix == "prediction") {
        static const auto& t = exchange::table::exchange_table(kExchange, "prediction");
        return t;
    }
    if (prefix == "market") {
        static const auto& t = exchange::table::exchange_table(kExchange, "market");
        return t;
    }
    if (prefix == "asset") {
        static const auto& t = exchange::table::exchange_table(kExchange, "asset");
        return t;
    }
    static const auto& t = exchange::table::exchange_table(kExchange, "subaccount");
    return t;
}

AsterClient::Served AsterClient::market_schema_request(const Entry& entry, Params params) const {
    AsterParams p(params);
    const Row* row = entry.row;
    VORN_CO_TRY_VOID(row_checks(*row, p));
    VORN_CO_TRY_VOID(counters_at_least_one(p));
    co_return co_await request(row->method, AsterMarket::Futures, std::string(row->path), p.only(field_names(*row)),
                               signs(*row));
}

AsterClient::Served AsterClient::noop_prediction_request(const Entry&, Params params) const {
    AsterParams p(params);
    VORN_CO_TRY_VOID(p.ensure_allowed({"nonce"}));
    VORN_CO_TRY(text, p.required("nonce"));
    auto nonce = exchange::parse_u64(text);
    if (!nonce) co_return fail_message("nonce must be an unsigned integer");
    AsterClient copy = prediction_copy();
    co_return co_await copy.signed_at_nonce(HttpMethod::Post, AsterMarket::Spot, "/api/v3/noop", {}, *nonce);
}

AsterClient::Served AsterClient::prediction_request(const Entry& entry, Params params) const {
    AsterParams p(params);
    const Row* row = entry.row;
    const std::string_view name = row->name;
    VORN_CO_TRY_VOID(row_checks(*row, p));
    for (const auto& f : row->fields) {
        if (f.kind == "uint" && p.has(f.name)) {
            VORN_CO_TRY_VOID(p.required_u64_range(f.name, f.name == "limit" ? 1 : 0, kMax));
        }
    }
    for (const auto& f : row->fields) {
        if (f.kind != "decimal") continue;
        if (auto v = p.get(f.name); v && !decimal::is_positive_plain_decimal(*v)) {
            co_return fail_message(fill("{} must be positive", f.name));
        }
    }
    if (name.ends_with("_split") || name.ends_with("_merge")) {
        VORN_CO_TRY(quantity, p.required("quantity"));
        bool digits = !quantity.empty(), nonzero = false;
        for (char c : quantity) {
            digits = digits && c >= '0' && c <= '9';
            nonzero = nonzero || (c >= '1' && c <= '9');
        }
        if (!digits || !nonzero) co_return fail_message("quantity must be a positive whole integer");
    }
    {
        VORN_CO_TRY(start, p.u64("startTime"));
        VORN_CO_TRY(end, p.u64("endTime"));
        if (start && end && *start > *end) co_return fail_message("startTime exceeds endTime");
    }
    if (name == "get_prediction_position_histories" || name == "get_prediction_settlement_histories") {
        VORN_CO_TRY_VOID(p.optional_u64_range("limit", 1, 1000));
    }
    if (name == "get_prediction_order" || name == "cancel_prediction_order" || name == "get_prediction_open_order") {
        VORN_CO_TRY_VOID(p.required_any({"orderId", "origClientOrderId"}));
    }
    if (name == "create_prediction_order") {
        VORN_CO_TRY_VOID(p.required_one_of("side", {"BUY", "SELL"}));
        VORN_CO_TRY_VOID(p.required_one_of(
            "type", {"LIMIT", "MARKET", "STOP", "STOP_MARKET", "TAKE_PROFIT", "TAKE_PROFIT_MARKET"}));
        VORN_CO_TRY_VOID(p.optional_one_of("timeInForce", {"GTC", "IOC", "FOK", "GTX"}));
        const std::string_view type = *p.get("type");
        if (type == "LIMIT") {
            for (auto n : {"timeInForce", "quantity", "price"}) VORN_CO_TRY_VOID(p.required(n));
        } else if (type == "STOP" || type == "TAKE_PROFIT") {
            for (auto n : {"quantity", "price", "stopPrice"}) VORN_CO_TRY_VOID(p.required(n));
        } else if (type == "STOP_MARKET" || type == "TAKE_PROFIT_MARKET") {
            for (auto n : {"quantity", "stopPrice"}) VORN_CO_TRY_VOID(p.required(n));
        } else {
            VORN_CO_TRY_VOID(p.required_any({"quantity", "quoteOrderQty"}));
        }
        if (p.has("quantity") && p.has("quoteOrderQty")) {
            co_return fail_message("quantity and quoteOrderQty are mutually exclusive");
        }
    }
    if (name == "create_prediction_asset_wallet_transfer") {
        VORN_CO_TRY_VOID(p.optional_one_of("kindType", {"FUTURE_SPOT", "SPOT_FUTURE"}));
    }
    AsterClient copy = prediction_copy();
    co_return co_await copy.request(row->method, AsterMarket::Spot, std::string(row->path), p.only(field_names(*row)),
                                    signs(*row));
}

AsterClient::Served AsterClient::asset_schema_request(const Entry& entry, Params params) const {
    AsterParams p(params);
    const Row* row = entry.row;
    VORN_CO_TRY_VOID(row_checks(*row, p));
    VORN_CO_TRY_VOID(counters_at_least_one(p));
    if (row->name == "trigger_futures_asset_exchange") {
        VORN_CO_TRY(response, co_await request_raw_auto(row->method, std::string(row->path), p.only(field_names(*row)),
                                                        true));
        VORN_CO_TRY_VOID(response.ensure_success());
        if (response.body.empty()) {
            co_return ValidatedResponse{response.status, std::move(response.headers), json::Value(json::Object())};
        }
        VORN_CO_TRY(data, client::validate_response(response));
        co_return ValidatedResponse{response.status, std::move(response.headers), std::move(data)};
    }
    co_return co_await request(row->method, AsterMarket::Futures, std::string(row->path), p.only(field_names(*row)),
                               signs(*row));
}

AsterClient::Served AsterClient::subaccount_schema_request(const Entry& entry, Params params) const {
    AsterParams p(params);
    const Row* row = entry.row;
    VORN_CO_TRY_VOID(row_checks(*row, p));
    VORN_CO_TRY_VOID(counters_at_least_one(p));
    if (row->flag("presigned")) {
        if (row->name == "update_sub_account_signed") {
            VORN_CO_TRY_VOID(p.required_any({"subAccountName", "status"}));
            VORN_CO_TRY_VOID(p.optional_one_of("status", {"NORMAL", "FROZEN"}));
        }
        for (auto flag : {"canSpotTrade", "canPerpTrade", "canWithdraw"}) VORN_CO_TRY_VOID(boolean_text(p, flag));
        for (auto sig : {"signature", "childSignature"}) {
            if (auto v = p.get(sig); v && !signature_text(*v)) {
                co_return fail_message(fill("invalid Aster {} encoding", sig));
            }
        }
    }
    co_return co_await request(row->method, AsterMarket::Futures, std::string(row->path), p.only(field_names(*row)),
                               signs(*row));
}

AsterClient::Served AsterClient::agents_schema_request(const Entry&, Params params) const {
    static constexpr std::string_view kAllowed[] = {"user",         "nonce",        "agentName",   "agentAddress",
                                                    "expired",      "signatureChainId", "canSpotTrade",
                                                    "canPerpTrade", "canWithdraw",  "ipWhitelist", "signature"};
    AsterParams p(params);
    VORN_CO_TRY_VOID(p.ensure_allowed(kAllowed));
    for (auto n : {"user", "nonce", "agentName", "agentAddress", "expired", "signatureChainId", "canSpotTrade",
                   "canPerpTrade", "canWithdraw", "signature"}) {
        VORN_CO_TRY_VOID(p.required(n));
    }
    VORN_CO_TRY_VOID(counters_at_least_one(p));
    for (auto flag : {"canSpotTrade", "canPerpTrade", "canWithdraw"}) VORN_CO_TRY_VOID(boolean_text(p, flag));
    VORN_CO_TRY_VOID(p.optional_one_of("signatureChainId", {"56", "101"}));
    if (p.get("canWithdraw") == std::optional<std::string_view>("true")) VORN_CO_TRY_VOID(p.required("ipWhitelist"));
    if (!signature_text(*p.get("signature"))) co_return fail_message("invalid Aster signature encoding");
    co_return co_await request(HttpMethod::Post, AsterMarket::Futures, "/fapi/v3/registerAndApproveAgent",
                               p.only(kAllowed), false);
}

}  // namespace vorn::exchanges::aster
