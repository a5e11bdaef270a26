// The account family: balances, positions, bills, leverage, margin and
// position modes, order-size limits, fee rates, interest, spot borrowing,
// account configuration and instruments.

#include <algorithm>

#include "exchanges/okx/families.hpp"

namespace vorn::exchanges::okx {

namespace {

Result<Params> ccy_list(const OkxParams& params) {
    Params query;
    VORN_TRY(ccy, params.csv("ccy"));
    params::push_optional(query, "ccy", std::move(ccy));
    return query;
}

// Required pairs, then the instrument id, then the optional pairs.
Result<Params> required_then_optional(const OkxClient& client, const OkxParams& params, Names required,
                                      bool inst_id_required, Names optional) {
    VORN_TRY(query, params.required_only(required));
    if (inst_id_required) {
        VORN_TRY_VOID(client.push_required_inst_id(query, params));
    } else {
        VORN_TRY_VOID(client.push_inst_id(query, params, "product_symbol"));
    }
    for (auto name : optional) params::push_optional(query, name, params.get(name));
    return query;
}

Result<OkxCall> fee_rates(const OkxClient& client, const OkxParams& params, std::string_view inst_type) {
    Params query{{"instType", std::string(inst_type)}};
    VORN_TRY_VOID(client.push_inst_id(query, params, "product_symbol"));
    params::push_optional(query, "instFamily", params.get("instFamily"));
    params::push_optional(query, "groupId", params.get("groupId"));
    return OkxCall::get("/api/v5/account/trade-fee", std::move(query));
}

// The caller's pairs of the listed names, then the instrument id.
Result<OkxCall> picked_with_inst(const OkxClient& client, const OkxParams& params, std::string path, Names names) {
    Params query = params.only(names);
    VORN_TRY_VOID(client.push_inst_id(query, params, "product_symbol"));
    return OkxCall::get(std::move(path), std::move(query));
}

Result<OkxCall> required_get(const OkxClient& client, const OkxParams& params, std::string path, Names required,
                             bool inst_required, Names optional) {
    VORN_TRY(query, required_then_optional(client, params, required, inst_required, optional));
    return OkxCall::get(std::move(path), std::move(query));
}

Result<OkxCall> account_bills(const OkxClient& client, std::string_view name, const OkxParams& params) {
    std::string path = name == "get_account_bills" ? "/api/v5/account/bills" : "/api/v5/account/bills-archive";
    return picked_with_inst(client, params, std::move(path),
                            {"instType", "ccy", "mgnMode", "ctType", "type", "subType", "after", "before", "begin",
                             "end", "limit"});
}

}  // namespace

std::span<const FamilyOp> account_ops() {
    static constexpr FamilyOp ops[] = {
        {"get_account_balance",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             VORN_TRY(query, ccy_list(params));
             return OkxCall::get("/api/v5/account/balance", std::move(query));
         }},
        {"get_positions",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             Params query;
             params::push_optional(query, "instType", params.get("instType"));
             params::push_optional(query, "posId", params.get("posId"));
             VORN_TRY_VOID(client.push_inst_id(query, params, "product_symbol"));
             return OkxCall::get("/api/v5/account/positions", std::move(query));
         }},
        {"get_positions_history",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return picked_with_inst(client, params, "/api/v5/account/positions-history",
                                     {"instType", "posId", "mgnMode", "type", "after", "before", "limit"});
         }},
        {"get_position_risk",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return OkxCall::get("/api/v5/account/account-position-risk", params.only({"instType"}));
         }},
        {"get_account_bills", account_bills},
        {"get_account_bills_archive", account_bills},
        {"get_account_bills_history_archive",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             VORN_TRY(query, params.required_only({"year", "quarter"}));
             params::push_optional(query, "type", params.get("type"));
             return OkxCall::get("/api/v5/account/bills-history-archive", std::move(query));
         }},
        {"post_account_bills_history_archive",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             VORN_TRY(body, params.required_body({"year", "quarter"}));
             params::insert_optional_string(body, "type", params.get("type"));
             return OkxCall::post("/api/v5/account/bills-history-archive", std::move(body));
         }},
        {"get_account_config",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return OkxCall::get("/api/v5/account/config", {});
         }},
        {"set_position_mode",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             VORN_TRY(body, params.required_body({"posMode"}));
             return OkxCall::post("/api/v5/account/set-position-mode", std::move(body));
         }},
        {"set_leverage",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             VORN_TRY(body, params.required_body({"lever", "mgnMode"}));
             VORN_TRY_VOID(client.insert_inst_id(body, params, "product_symbol"));
             params::insert_optional_string(body, "ccy", params.get("ccy"));
             params::insert_optional_string(body, "posSide", params.get("posSide"));
             return OkxCall::post("/api/v5/account/set-leverage", std::move(body));
         }},
        {"get_leverage",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return required_get(client, params, "/api/v5/account/leverage-info", {"mgnMode"}, false, {"ccy"});
         }},
        {"get_adjust_leverage",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return required_get(client, params, "/api/v5/account/adjust-leverage-info",
                                 {"instType", "mgnMode", "lever"}, false,
                                 {"ccy", "posSide"});
         }},
        {"get_max_order_size",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return required_get(client, params, "/api/v5/account/max-size", {"tdMode"}, true,
                                 {"ccy", "px", "leverage", "tradeQuoteCcy", "outcome"});
         }},
        {"get_max_avail_size",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return required_get(client, params, "/api/v5/account/max-avail-size", {"tdMode"}, true,
                                 {"ccy", "reduceOnly", "px", "tradeQuoteCcy"});
         }},
        {"get_max_loan",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return required_get(client, params, "/api/v5/account/max-loan", {"mgnMode"}, false,
                                 {"ccy", "mgnCcy", "tradeQuoteCcy"});
         }},
        {"get_max_withdrawal",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             VORN_TRY(query, ccy_list(params));
             return OkxCall::get("/api/v5/account/max-withdrawal", std::move(query));
         }},
        {"get_spot_fee_rates",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             VORN_TRY(c, fee_rates(client, params, "SPOT")); return std::move(c);
         }},
        {"get_swap_fee_rates",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             VORN_TRY(c, fee_rates(client, params, "SWAP")); return std::move(c);
         }},
        {"get_margin_fee_rates",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             VORN_TRY(c, fee_rates(client, params, "MARGIN")); return std::move(c);
         }},
        {"get_option_fee_rates",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             VORN_TRY(c, fee_rates(client, params, "OPTION")); return std::move(c);
         }},
        {"get_futures_fee_rates",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             VORN_TRY(c, fee_rates(client, params, "FUTURES")); return std::move(c);
         }},
        {"get_interest_accrued",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return picked_with_inst(client, params, "/api/v5/account/interest-accrued",
                                     {"type", "ccy", "mgnMode", "after", "before", "limit"});
         }},
        {"get_interest_rate",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return OkxCall::get("/api/v5/account/interest-rate", params.only({"ccy"}));
         }},
        {"get_interest_limits",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return OkxCall::get("/api/v5/account/interest-limits", params.only({"type", "ccy"}));
         }},
        {"set_greeks",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             VORN_TRY(body, params.required_body({"greeksType"}));
             return OkxCall::post("/api/v5/account/set-greeks", std::move(body));
         }},
        {"set_spot_auto_repay",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             json::Value body = json::Value(json::Object{});
             VORN_TRY_VOID(params::insert_optional_bool(body, "autoRepay", params.get("autoRepay")));
             if (!body.as_object().contains("autoRepay")) return fail(exchange::missing_parameter("autoRepay"));
             return OkxCall::post("/api/v5/account/set-auto-repay", std::move(body));
         }},
        {"spot_manual_borrow_repay",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             VORN_TRY(side, params.required("side"));
             if (side != "borrow" && side != "repay") return fail_message("side must be borrow or repay.");
             VORN_TRY(body, params.required_body({"ccy", "side", "amt"}));
             return OkxCall::post("/api/v5/account/spot-manual-borrow-repay", std::move(body));
         }},
        {"get_spot_borrow_repay_history",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return OkxCall::get("/api/v5/account/spot-borrow-repay-history",
                                 params.only({"ccy", "type", "after", "before", "limit"}));
         }},
        {"get_account_instruments",
         [](const OkxClient& client, std::string_view name, const OkxParams& params) -> Result<OkxCall> {
             return required_get(client, params, "/api/v5/account/instruments", {"instType"}, false,
                                 {"instFamily", "seriesId"});
         }},
    };
    return ops;
}

}  // namespace vorn::exchanges::okx
