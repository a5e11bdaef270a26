// The account family: balances, positions, bills, leverage, margin and
// position modes, order-size limits, fee rates, interest, spot borrowing,
// account configuration and instruments.

#include <algorithm>

#include "exchanges/okx/families.hpp"

namespace vorn::exchanges::okx {

namespace {

Result<std::optional<OkxCall>> some(OkxCall call) { return std::optional<OkxCall>(std::move(call)); }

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

}  // namespace

std::span<const std::string_view> account_names() {
    static constexpr std::string_view names[] = {
        "get_account_balance", "get_positions", "get_positions_history", "get_position_risk", "get_account_bills",
        "get_account_bills_archive", "get_account_bills_history_archive", "post_account_bills_history_archive",
        "get_account_config", "set_position_mode", "set_leverage", "get_leverage", "get_adjust_leverage",
        "get_max_order_size", "get_max_avail_size", "get_max_loan", "get_max_withdrawal", "get_spot_fee_rates",
        "get_swap_fee_rates", "get_margin_fee_rates", "get_option_fee_rates", "get_futures_fee_rates",
        "get_interest_accrued", "get_interest_rate", "get_interest_limits", "set_greeks", "set_spot_auto_repay",
        "spot_manual_borrow_repay", "get_spot_borrow_repay_history", "get_account_instruments"};
    return names;
}

Planned OkxClient::account_plan(std::string_view name, const OkxParams& params) const {
    if (name.size() < 10 || name.size() > 34) return std::optional<OkxCall>{};
    auto picked_with_inst = [&](std::string path, Names names) -> Planned {
        Params query = params.only(names);
        VORN_TRY_VOID(push_inst_id(query, params, "product_symbol"));
        return some(OkxCall::get(std::move(path), std::move(query)));
    };
    auto required_get = [&](std::string path, Names required, bool inst_required, Names optional) -> Planned {
        VORN_TRY(query, required_then_optional(*this, params, required, inst_required, optional));
        return some(OkxCall::get(std::move(path), std::move(query)));
    };
    if (name == "get_account_balance") {
        VORN_TRY(query, ccy_list(params));
        return some(OkxCall::get("/api/v5/account/balance", std::move(query)));
    }
    if (name == "get_positions") {
        Params query;
        params::push_optional(query, "instType", params.get("instType"));
        params::push_optional(query, "posId", params.get("posId"));
        VORN_TRY_VOID(push_inst_id(query, params, "product_symbol"));
        return some(OkxCall::get("/api/v5/account/positions", std::move(query)));
    }
    if (name == "get_positions_history") {
        return picked_with_inst("/api/v5/account/positions-history",
                                {"instType", "posId", "mgnMode", "type", "after", "before", "limit"});
    }
    if (name == "get_position_risk") {
        return some(OkxCall::get("/api/v5/account/account-position-risk", params.only({"instType"})));
    }
    if (name == "get_account_bills" || name == "get_account_bills_archive") {
        return picked_with_inst(name == "get_account_bills" ? "/api/v5/account/bills" : "/api/v5/account/bills-archive",
                                {"instType", "ccy", "mgnMode", "ctType", "type", "subType", "after", "before", "begin",
                                 "end", "limit"});
    }
    if (name == "get_account_bills_history_archive") {
        VORN_TRY(query, params.required_only({"year", "quarter"}));
        params::push_optional(query, "type", params.get("type"));
        return some(OkxCall::get("/api/v5/account/bills-history-archive", std::move(query)));
    }
    if (name == "post_account_bills_history_archive") {
        VORN_TRY(body, params.required_body({"year", "quarter"}));
        params::insert_optional_string(body, "type", params.get("type"));
        return some(OkxCall::post("/api/v5/account/bills-history-archive", std::move(body)));
    }
    if (name == "get_account_config") return some(OkxCall::get("/api/v5/account/config", {}));
    if (name == "set_position_mode") {
        VORN_TRY(body, params.required_body({"posMode"}));
        return some(OkxCall::post("/api/v5/account/set-position-mode", std::move(body)));
    }
    if (name == "set_leverage") {
        VORN_TRY(body, params.required_body({"lever", "mgnMode"}));
        VORN_TRY_VOID(insert_inst_id(body, params, "product_symbol"));
        params::insert_optional_string(body, "ccy", params.get("ccy"));
        params::insert_optional_string(body, "posSide", params.get("posSide"));
        return some(OkxCall::post("/api/v5/account/set-leverage", std::move(body)));
    }
    if (name == "get_leverage") return required_get("/api/v5/account/leverage-info", {"mgnMode"}, false, {"ccy"});
    if (name == "get_adjust_leverage") {
        return required_get("/api/v5/account/adjust-leverage-info", {"instType", "mgnMode", "lever"}, false,
                            {"ccy", "posSide"});
    }
    if (name == "get_max_order_size") {
        return required_get("/api/v5/account/max-size", {"tdMode"}, true,
                            {"ccy", "px", "leverage", "tradeQuoteCcy", "outcome"});
    }
    if (name == "get_max_avail_size") {
        return required_get("/api/v5/account/max-avail-size", {"tdMode"}, true,
                            {"ccy", "reduceOnly", "px", "tradeQuoteCcy"});
    }
    if (name == "get_max_loan") {
        return required_get("/api/v5/account/max-loan", {"mgnMode"}, false, {"ccy", "mgnCcy", "tradeQuoteCcy"});
    }
    if (name == "get_max_withdrawal") {
        VORN_TRY(query, ccy_list(params));
        return some(OkxCall::get("/api/v5/account/max-withdrawal", std::move(query)));
    }
    if (name == "get_spot_fee_rates") { VORN_TRY(c, fee_rates(*this, params, "SPOT")); return some(std::move(c)); }
    if (name == "get_swap_fee_rates") { VORN_TRY(c, fee_rates(*this, params, "SWAP")); return some(std::move(c)); }
    if (name == "get_margin_fee_rates") { VORN_TRY(c, fee_rates(*this, params, "MARGIN")); return some(std::move(c)); }
    if (name == "get_option_fee_rates") { VORN_TRY(c, fee_rates(*this, params, "OPTION")); return some(std::move(c)); }
    if (name == "get_futures_fee_rates") { VORN_TRY(c, fee_rates(*this, params, "FUTURES")); return some(std::move(c)); }
    if (name == "get_interest_accrued") {
        return picked_with_inst("/api/v5/account/interest-accrued",
                                {"type", "ccy", "mgnMode", "after", "before", "limit"});
    }
    if (name == "get_interest_rate") return some(OkxCall::get("/api/v5/account/interest-rate", params.only({"ccy"})));
    if (name == "get_interest_limits") {
        return some(OkxCall::get("/api/v5/account/interest-limits", params.only({"type", "ccy"})));
    }
    if (name == "set_greeks") {
        VORN_TRY(body, params.required_body({"greeksType"}));
        return some(OkxCall::post("/api/v5/account/set-greeks", std::move(body)));
    }
    if (name == "set_spot_auto_repay") {
        json::Value body = json::Value(json::Object{});
        VORN_TRY_VOID(params::insert_optional_bool(body, "autoRepay", params.get("autoRepay")));
        if (!body.as_object().contains("autoRepay")) return fail(exchange::missing_parameter("autoRepay"));
        return some(OkxCall::post("/api/v5/account/set-auto-repay", std::move(body)));
    }
    if (name == "spot_manual_borrow_repay") {
        VORN_TRY(side, params.required("side"));
        if (side != "borrow" && side != "repay") return fail_message("side must be borrow or repay.");
        VORN_TRY(body, params.required_body({"ccy", "side", "amt"}));
        return some(OkxCall::post("/api/v5/account/spot-manual-borrow-repay", std::move(body)));
    }
    if (name == "get_spot_borrow_repay_history") {
        return some(OkxCall::get("/api/v5/account/spot-borrow-repay-history",
                                params.only({"ccy", "type", "after", "before", "limit"})));
    }
    if (name == "get_account_instruments") {
        return required_get("/api/v5/account/instruments", {"instType"}, false, {"instFamily", "seriesId"});
    }
    return std::optional<OkxCall>{};
}

}  // namespace vorn::exchanges::okx
