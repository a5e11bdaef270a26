// Order entry over the OKX private socket: local checks of one operation,
// routing to the endpoint that serves it, then the message.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "decimal/decimal.hpp"
#include "error/text.hpp"
#include "exchanges/okx/rules.hpp"
#include "exchanges/okx/websocket/private.hpp"

namespace vorn::exchanges::okx::websocket::private_ws {

namespace {

constexpr std::array<std::string_view, 11> kOperations = {
    "order",        "batch-orders",       "cancel-order",     "batch-cancel-orders",
    "amend-order",  "batch-amend-orders", "mass-cancel",      "sprd-order",
    "sprd-cancel-order", "sprd-amend-order", "sprd-mass-cancel",
};

constexpr std::size_t kMaxArguments = 20;

bool alnum_id(std::string_view id) noexcept {
    if (id.empty() || id.size() > 32) return false;
    for (char c : id) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// A signed spread price: optional sign, digits with at most one point (no
// exponent, no blanks), finite as a double.
bool signed_plain_number(std::string_view text) noexcept {
    std::string_view body = text;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
    std::size_t digits = 0, points = 0;
    for (char c : body) {
        if (c >= '0' && c <= '9') ++digits;
        else if (c == '.') ++points;
        else return false;
    }
    if (digits == 0 || points > 1) return false;
    double value = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (end != body.data() + body.size()) return false;
    if (ec == std::errc::result_out_of_range) {
        // Too small rounds to zero and is fine; too large is not finite.
        const auto point = body.find('.');
        std::string_view whole = body.substr(0, point);
        whole.remove_prefix(std::min(whole.find_first_not_of('0'), whole.size()));
        return whole.empty();
    }
    return ec == std::errc() && std::isfinite(value);
}

bool price_or_size_ok(std::string_view key, const json::Value& value, bool spread) {
    const std::string* text = value.if_string();
    if (!text) return false;
    if (decimal::is_positive_plain_decimal(*text)) return true;
    return spread && (key == "px" || key == "newPx") && signed_plain_number(*text);
}

}  // namespace

Status validate_operation(std::string_view id, std::string_view op, const json::Array& args, bool all_symbols) {
    using schema_requests::invalid;
    if (std::find(kOperations.begin(), kOperations.end(), op) == kOperations.end())
        return fail(invalid("unsupported trading operation"));
    if (!alnum_id(id)) return fail(invalid("id must be 1..32 alphanumeric characters"));
    const bool batch = op.starts_with("batch-");
    if (args.empty() || args.size() > kMaxArguments || (!batch && args.size() != 1))
        return fail(invalid("invalid number of operation arguments"));
    const bool spread = op.starts_with("sprd-");
    const bool mass_cancel = op.ends_with("mass-cancel");
    for (const json::Value& value : args) {
        const json::Object* object = value.if_object();
        if (!object) return fail(invalid("operation arguments must be objects"));
        if (mass_cancel) {
            const json::Value* selector = object->find(op == "sprd-mass-cancel" ? "sprdId" : "instFamily");
            const bool has_selector = selector && selector->is_string() && !selector->as_string().empty();
            if (has_selector == all_symbols)
                return fail(invalid("provide an instrument family/spread or all_symbols=true exclusively"));
        } else if (all_symbols) {
            return fail(invalid("all_symbols is only supported for mass cancellation"));
        }
        for (std::string_view key : {"sz", "px", "newSz", "newPx"}) {
            const json::Value* field = object->find(key);
            if (field && !price_or_size_ok(key, *field, spread))
                return fail(invalid("prices and quantities require plain decimal strings"));
        }
    }
    return {};
}

boost::asio::awaitable<Status> OkxPrivateWebSocket::send_operation(std::string id, std::string op, json::Array args,
                                                                   std::optional<std::uint64_t> expiry,
                                                                   bool all_symbols) {
    if (auto valid = validate_operation(id, op, args, all_symbols); !valid) co_return valid;
    auto channel = OkxPrivateWebSocketArg::create(op.starts_with("sprd-") ? "sprd-orders" : "orders");
    if (!channel) co_return fail(std::move(channel.error()));
    auto routed = co_await prepare_subscription_route(single(std::move(*channel)));
    if (!routed) co_return routed;
    if (!logged_in_) co_return fail(schema_requests::invalid("trading operations require an authenticated connection"));
    json::Object message;
    message.push_back("id", json::Value(std::move(id)));
    message.push_back("op", json::Value(std::move(op)));
    message.push_back("args", json::Value(std::move(args)));
    if (expiry) message.push_back("expTime", json::Value(std::to_string(*expiry)));
    co_return co_await connection().send_json(json::Value(std::move(message)));
}

}  // namespace vorn::exchanges::okx::websocket::private_ws
