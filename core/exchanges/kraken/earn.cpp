// The spot earn programme: strategies, allocations and their status.

#include "exchanges/kraken/earn.hpp"

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/kraken/client.hpp"

namespace vorn::exchanges::kraken {

namespace earn {

Status validate_optional_bool(const Params& params, std::string_view name) {
    auto value = KrakenParams(params).get(name);
    if (value && *value != "true" && *value != "false") return fail_message(fill("{} must be true or false", name));
    return {};
}

Status validate_optional_limit(const Params& params) {
    auto value = KrakenParams(params).get("limit");
    if (!value) return {};
    auto n = exchange::parse_u64(*value);
    if (!n || *n > 0xFFFFu) return fail_message("limit must be an unsigned 16-bit integer");
    return {};
}

Status require_strategy_amount(const Params& params) {
    const KrakenParams view(params);
    VORN_TRY_VOID(view.required("strategy_id"));
    VORN_TRY(amount, view.required("amount"));
    auto n = exchange::parse_f64(amount);
    if (!n || !(*n > 0)) return fail_message("amount must be a positive number");
    return {};
}

}  // namespace earn

namespace {

using L = std::string_view;

Served strategies(const KrakenClient& c, const Operation& op, Params params) {
    VORN_CO_TRY_VOID(earn::validate_optional_bool(params, "ascending"));
    VORN_CO_TRY_VOID(earn::validate_optional_limit(params));
    co_return co_await c.private_post(true, std::string(op.path), KrakenParams(params).only(op.forwarded));
}

Served allocations(const KrakenClient& c, const Operation& op, Params params) {
    VORN_CO_TRY_VOID(earn::validate_optional_bool(params, "ascending"));
    VORN_CO_TRY_VOID(earn::validate_optional_bool(params, "hide_zero_allocations"));
    VORN_CO_TRY_VOID(earn::validate_optional_limit(params));
    co_return co_await c.private_post(true, std::string(op.path), KrakenParams(params).only(op.forwarded));
}

Served status(const KrakenClient& c, const Operation& op, Params params) {
    VORN_CO_TRY_VOID(KrakenParams(params).required("strategy_id"));
    co_return co_await c.private_post(true, std::string(op.path), KrakenParams(params).only(op.forwarded));
}

Served move_funds(const KrakenClient& c, const Operation& op, Params params) {
    VORN_CO_TRY_VOID(earn::require_strategy_amount(params));
    co_return co_await c.private_post(true, std::string(op.path), KrakenParams(params).only(op.forwarded));
}

constexpr L kStrategies[] = {"ascending", "asset", "cursor", "limit", "lock_type"};
constexpr L kAllocations[] = {"ascending", "converted_asset", "cursor", "hide_zero_allocations", "limit"};
constexpr L kStrategy[] = {"strategy_id"};
constexpr L kStrategyAmount[] = {"strategy_id", "amount"};

constexpr HttpMethod POST = HttpMethod::Post;

constexpr Operation kEarn[] = {
    {"get_earn_strategies", strategies, true, POST, "/0/private/Earn/Strategies", kStrategies},
    {"get_earn_allocations", allocations, true, POST, "/0/private/Earn/Allocations", kAllocations},
    {"get_earn_allocation_status", status, true, POST, "/0/private/Earn/AllocateStatus", kStrategy},
    {"get_earn_deallocation_status", status, true, POST, "/0/private/Earn/DeallocateStatus", kStrategy},
    {"allocate_earn_funds", move_funds, true, POST, "/0/private/Earn/Allocate", kStrategyAmount},
    {"deallocate_earn_funds", move_funds, true, POST, "/0/private/Earn/Deallocate", kStrategyAmount},
};

}  // namespace

std::span<const Operation> earn_operations() { return kEarn; }

}  // namespace vorn::exchanges::kraken
