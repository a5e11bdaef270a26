#include "kit/operation_guards/operation_guards.hpp"

#include <algorithm>
#include <array>

#include "error/text.hpp"
#include "json/value.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::operation_guards {
namespace {

using text::blank;

enum class Guard : unsigned char { Confirm, Selector, ConfirmChange, VaultRedeem };

struct Guarded {
    std::string_view exchange;
    std::string_view operation;
    Guard guard;
};

constexpr std::array kGuarded{
    Guarded{"aster", "trigger_futures_asset_exchange", Guard::Confirm},
    Guarded{"backpack", "cancel_open_strategies", Guard::Selector},
    Guarded{"backpack", "vault_redeem", Guard::VaultRedeem},
    Guarded{"bingx", "set_swap_asset_mode", Guard::Confirm},
    Guarded{"bingx", "reverse_swap_position", Guard::Confirm},
    Guarded{"bingx", "cancel_coin_swap_all_orders", Guard::Selector},
    Guarded{"bingx", "close_coin_swap_all_positions", Guard::Selector},
    Guarded{"bitget", "upgrade_to_uta", Guard::Confirm},
    Guarded{"bitget", "move_uta_positions", Guard::Confirm},
    Guarded{"bitget", "set_uta_account_mode", Guard::Confirm},
    Guarded{"bitget", "delete_uta_subaccount", Guard::Confirm},
    Guarded{"bitget", "set_futures_asset_mode", Guard::Confirm},
    Guarded{"bitget", "upgrade_classic_account", Guard::Confirm},
    Guarded{"bitget", "reverse_futures_position", Guard::Confirm},
    Guarded{"bitget", "close_uta_positions", Guard::Selector},
    Guarded{"bitget", "close_futures_positions", Guard::Selector},
    Guarded{"bitget", "cancel_spot_plan_orders", Guard::Selector},
    Guarded{"bitget", "cancel_futures_plan_orders", Guard::Selector},
    Guarded{"bitget", "close_copy_futures_trader_positions", Guard::Selector},
    Guarded{"bitget", "close_copy_futures_follower_positions", Guard::Selector},
    Guarded{"bybit", "delete_api_key", Guard::Confirm},
    Guarded{"bybit", "modify_api_key", Guard::ConfirmChange},
    Guarded{"kucoin", "set_uta_account_mode", Guard::Confirm},
    Guarded{"kucoin", "cancel_spot_oco_orders", Guard::Selector},
    Guarded{"kucoin", "cancel_spot_stop_orders", Guard::Selector},
    Guarded{"kucoin", "cancel_margin_oco_orders", Guard::Selector},
    Guarded{"kucoin", "cancel_futures_stop_orders", Guard::Selector},
    Guarded{"mexc", "cancel_spot_all_orders", Guard::Selector},
    Guarded{"ondo", "delete_api_key", Guard::Confirm},
};

const std::string* first_value(const Params& params, std::string_view name) {
    for (const auto& [n, v] : params) {
        if (n == name) return &v;
    }
    return nullptr;
}

// A JSON array text that is not empty and whose elements are all non-blank texts.
bool symbol_list(std::string_view value) {
    auto parsed = json::parse_raw(value);
    if (!parsed || !parsed->is_array() || parsed->as_array().empty()) return false;
    return std::ranges::all_of(parsed->as_array(), [](const json::Value& v) { return v.is_string() && !blank(v.as_string()); });
}

bool nonblank_text_member(const json::Value& element, std::string_view key) {
    const json::Value* v = element.get(key);
    return v && v->is_string() && !blank(v->as_string());
}

// A non-empty JSON array text whose every element carries a non-blank text
// "orderId" or "clientOid".
bool order_id_list(std::string_view value) {
    auto parsed = json::parse_raw(value);
    if (!parsed || !parsed->is_array() || parsed->as_array().empty()) return false;
    return std::ranges::all_of(parsed->as_array(), [](const json::Value& v) {
        return nonblank_text_member(v, "orderId") || nonblank_text_member(v, "clientOid");
    });
}

// Non-blank, and every comma-separated piece non-blank.
bool order_ids(std::string_view value) {
    if (blank(value)) return false;
    while (true) {
        const std::size_t comma = value.find(',');
        if (blank(value.substr(0, comma))) return false;
        if (comma == std::string_view::npos) return true;
        value.remove_prefix(comma + 1);
    }
}

constexpr std::string_view kSelectorReason = "provide a symbol, order IDs, or all_symbols=true, exclusively";

Status selector_guard(std::string_view operation, Params& params) {
    VORN_TRY(all, take_flag(params, "all_symbols"));
    if (params.empty()) {
        if (all) return {};
        return fail(invalid(operation, kSelectorReason));
    }
    bool has_symbol = false;
    for (const auto& [name, value] : params) {
        if ((name == "symbol" || name == "product_symbol") && !blank(value)) has_symbol = true;
    }
    if (const std::string* list = first_value(params, "symbolList"); list && symbol_list(*list)) has_symbol = true;

    bool has_orders = false;
    for (const auto& [name, value] : params) {
        if ((name == "orderIds" && order_ids(value)) || (name == "orderIdList" && order_id_list(value)) ||
            (name == "trackingNo" && !blank(value))) {
            has_orders = true;
            break;
        }
    }
    const bool ok = has_orders ? !all : (all != has_symbol);
    if (!ok) return fail(invalid(operation, kSelectorReason));
    return {};
}

Status confirm_guard(std::string_view operation, Params& params) {
    VORN_TRY(confirmed, take_flag(params, "confirm"));
    if (!confirmed) return fail(invalid(operation, "confirm=true is required"));
    return {};
}

}  // namespace

VornError invalid(std::string_view subject, std::string_view reason) {
    return VornError::message(concat(subject, ": ", reason));
}

Result<bool> take_flag(Params& params, std::string_view flag) {
    const std::string* value = nullptr;
    std::size_t count = 0;
    for (const auto& [name, v] : params) {
        if (name == flag) {
            value = &v;
            ++count;
        }
    }
    if (count == 0) return false;
    if (count > 1 || (*value != "true" && *value != "false")) return fail(invalid(flag, "must be a single boolean"));
    const bool result = *value == "true";
    std::erase_if(params, [flag](const auto& pair) { return pair.first == flag; });
    return result;
}

Result<Params> validate(std::string_view exchange, std::string_view operation, Params params) {
    const auto it = std::ranges::find_if(kGuarded, [&](const Guarded& g) {
        return g.exchange == exchange && g.operation == operation;
    });
    if (it == kGuarded.end()) return params;
    switch (it->guard) {
    case Guard::Confirm:
        VORN_TRY_VOID(confirm_guard(operation, params));
        break;
    case Guard::ConfirmChange:
        VORN_TRY_VOID(confirm_guard(operation, params));
        if (params.empty()) return fail(invalid(operation, "at least one API key change is required"));
        break;
    case Guard::Selector:
        VORN_TRY_VOID(selector_guard(operation, params));
        break;
    case Guard::VaultRedeem: {
        VORN_TRY(all, take_flag(params, "all"));
        bool has_quantity = false;
        for (const auto& [name, value] : params) {
            if (name == "vaultTokenQuantity" && !blank(value)) has_quantity = true;
        }
        if (all == has_quantity) return fail(invalid(operation, "provide vaultTokenQuantity or all=true, exclusively"));
        break;
    }
    }
    return params;
}

}  // namespace vorn::exchanges::operation_guards
