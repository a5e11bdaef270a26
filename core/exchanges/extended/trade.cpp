// The trading family: order queries, placement from a caller-built body or
// from parameters the client signs itself, cancels, mass cancel, the dead
// man's switch, and signing without placement.

#include "error/text.hpp"
#include "exchanges/extended/families.hpp"
#include "exchanges/extended/trade.hpp"

namespace vorn::exchanges::extended {
namespace {

// get_order and cancel_order: the id joined to op.path.
Answer order_by_id(const ExtendedClient& c, const ExtendedOp& op, ExtendedParams p) {
    VORN_CO_TRY_VOID(p.ensure_allowed({"id"}));
    VORN_CO_TRY_VOID(p.required_u64_range("id", 1, kU64Max));
    std::string path = params::path_with_id(op.path, *p.get("id"));
    if (op.name == "cancel_order") co_return co_await c.private_delete(std::move(path), {});
    co_return co_await c.private_get(std::move(path), {});
}

Status open_orders(const ExtendedParams& p) {
    VORN_TRY_VOID(p.ensure_allowed({"market", "type", "side"}, {"market"}));
    VORN_TRY_VOID(p.optional_one_of("type", {"LIMIT", "CONDITIONAL", "TPSL", "TWAP"}));
    return p.optional_one_of("side", {"BUY", "SELL"});
}

Status orders_history(const ExtendedParams& p) {
    VORN_TRY_VOID(p.ensure_allowed({"id", "externalId", "market", "type", "side", "cursor", "limit", "sort"},
                                   {"id", "externalId", "market"}));
    VORN_TRY_VOID(p.repeated_u64_range("id", 1, kU64Max));
    VORN_TRY_VOID(p.optional_one_of("type", {"LIMIT", "MARKET", "CONDITIONAL", "TPSL", "TWAP"}));
    VORN_TRY_VOID(p.optional_one_of("side", {"BUY", "SELL"}));
    VORN_TRY_VOID(p.optional_one_of("sort", {"ID", "UPDATED_AT"}));
    VORN_TRY_VOID(p.optional_u64_range("cursor", 0, kU64Max));
    return p.optional_u64_range("limit", 1, 10000);
}

constexpr std::string_view kOpenOrders[] = {"market", "type", "side"};
constexpr std::string_view kOrdersHistory[] = {"id", "externalId", "market", "type", "side", "cursor", "limit", "sort"};

Answer order_by_external_id(const ExtendedClient& c, const ExtendedOp&, ExtendedParams p) {
    VORN_CO_TRY_VOID(p.ensure_allowed({"externalId", "external_id"}));
    VORN_CO_TRY_VOID(p.ensure_exactly_one({"externalId", "external_id"}));
    VORN_CO_TRY(segment, p.path_segment(p.has("externalId") ? "externalId" : "external_id"));
    co_return co_await c.private_get(vorn::fill("{}/external/{}", "/api/v1/user/orders", segment), {});
}

Answer cancel_by_external_id(const ExtendedClient& c, const ExtendedOp&, ExtendedParams p) {
    VORN_CO_TRY_VOID(p.ensure_allowed({"externalId"}));
    VORN_CO_TRY(id, p.required("externalId"));
    Params query;
    query.emplace_back("externalId", std::string(id));
    co_return co_await c.private_delete("/api/v1/user/order", std::move(query));
}

Answer mass_cancel(const ExtendedClient& c, const ExtendedOp&, ExtendedParams p) {
    VORN_CO_TRY_VOID(p.ensure_allowed({"body"}));
    VORN_CO_TRY(body, p.body_required());
    VORN_CO_TRY_VOID(trade::validate_mass_cancel_body(body));
    co_return co_await c.private_post_value("/api/v1/user/order/massCancel", {}, std::move(body));
}

Answer deadman_switch(const ExtendedClient& c, const ExtendedOp&, ExtendedParams p) {
    VORN_CO_TRY_VOID(p.ensure_allowed({"countdownTime"}));
    VORN_CO_TRY_VOID(p.required_u64_range("countdownTime", 0, kU64Max));
    Params query = p.only({"countdownTime"});
    co_return co_await c.request(HttpMethod::Post, "/api/v1/user/deadmanswitch", std::move(query), std::nullopt, true);
}

// place_order and create_order (op.path the order endpoint), place_rfq_order
// and create_rfq_order (the RFQ endpoint): the caller's body, or a signed order.
Answer place_order(const ExtendedClient& c, const ExtendedOp& op, ExtendedParams p) {
    const bool rfq = op.path == "/api/v1/user/order/rfq";
    VORN_CO_TRY(body, p.body_optional());
    if (body) {
        VORN_CO_TRY_VOID(p.ensure_allowed({"body", "order"}));
        VORN_CO_TRY_VOID(trade::validate_order_body(*body, c.domain()));
        co_return co_await c.private_post_value(std::string(op.path), {}, std::move(*body));
    }
    VORN_CO_TRY_VOID(trade::validate_signing_params(p));
    co_return co_await c.place_signed_order(std::move(p), rfq);
}

Answer place_limit_order(const ExtendedClient& c, const ExtendedOp&, ExtendedParams p) {
    VORN_CO_TRY_VOID(trade::validate_signing_params(p));
    co_return co_await c.place_signed_order(std::move(p), false);
}

Answer sign_order(const ExtendedClient& c, const ExtendedOp&, ExtendedParams p) {
    VORN_CO_TRY_VOID(trade::validate_signing_params(p));
    VORN_CO_TRY(signed_order, co_await c.signed_order_from_params(std::move(p)));
    co_return signing::signed_order_response(std::move(signed_order.body), signed_order.message_hash);
}

constexpr ExtendedOp kTradeOps[] = {
    {"get_order", order_by_id, "/api/v1/user/orders"},
    {"cancel_order", order_by_id, "/api/v1/user/order"},
    {"get_open_orders", simple_read, "/api/v1/user/orders", open_orders, kOpenOrders},
    {"get_order_history", simple_read, "/api/v1/user/orders/history", orders_history, kOrdersHistory},
    {"get_orders_history", simple_read, "/api/v1/user/orders/history", orders_history, kOrdersHistory},
    {"get_order_by_external_id", order_by_external_id},
    {"cancel_order_by_external_id", cancel_by_external_id},
    {"mass_cancel", mass_cancel},
    {"set_deadmanswitch", deadman_switch},
    {"set_deadman_switch", deadman_switch},
    {"place_order", place_order, "/api/v1/user/order"},
    {"create_order", place_order, "/api/v1/user/order"},
    {"place_rfq_order", place_order, "/api/v1/user/order/rfq"},
    {"create_rfq_order", place_order, "/api/v1/user/order/rfq"},
    {"place_limit_order", place_limit_order},
    {"create_limit_order", place_limit_order},
    {"sign_order", sign_order},
    {"sign_create_order", sign_order},
};

}  // namespace

std::span<const ExtendedOp> trade_operations() { return kTradeOps; }

}  // namespace vorn::exchanges::extended
