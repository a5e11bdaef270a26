// Info queries: the rows of tables/info_*.json (market data, funding and the
// account queries of one user), each one JSON object posted to "/info". A
// row lists its parameters in the order of the query's members; rows with a
// "rule" build their query in rules below.

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "exchanges/hyperliquid/client.hpp"
#include "text/text.hpp"

namespace vorn::exchanges::hyperliquid {
namespace {

using exchange::table::Row;

constexpr std::string_view kIntervals[] = {"1m", "3m", "5m", "15m", "30m", "1h", "2h", "4h", "8h", "12h", "1d", "3d", "1w", "1M"};

Result<json::Value> order_id_value(std::string_view text) {
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        VORN_TRY(cloid, params::normalize_cloid(text, "oid"));
        return json::Value(std::move(cloid));
    }
    auto n = exchange::parse_u64(text);
    if (!n) return fail_message(fill("Hyperliquid oid must be an unsigned integer or client order id: {}", n.error()));
    return json::Value::from_u64(*n);
}

Result<std::string> token_id(std::string_view text) {
    bool ok = text.size() == 34 && text[0] == '0' && text[1] == 'x';
    for (std::size_t i = 2; ok && i < text.size(); ++i) {
        const char c = text[i];
        ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }
    if (!ok) return fail_message("tokenId must be a 16-byte hex ID");
    return text::ascii_lower(text);
}

// A member of the row's i-th field object beyond the ones the table reads.
const json::Value* field_member(const Row& row, std::size_t i, std::string_view key) {
    const json::Value* fields = row.source ? row.source->get("fields") : nullptr;
    const json::Array* items = fields ? fields->if_array() : nullptr;
    return items && i < items->size() ? (*items)[i].get(key) : nullptr;
}

std::vector<std::string_view> field_names(const Row& row) {
    std::vector<std::string_view> out;
    out.reserve(row.fields.size());
    for (const auto& f : row.fields) out.push_back(f.name);
    return out;
}

}  // namespace

namespace market {

Result<json::Value> query_from_row(const HyperliquidClient& client, const Row& row, const HyperliquidParams& p) {
    VORN_TRY_VOID(p.ensure_allowed(std::span<const std::string_view>(field_names(row))));
    json::Object q;
    q.push_back("type", json::Value(row.text("type")));
    const std::string_view rule = row.text("rule");
    if (rule == "l2_book") {
        VORN_TRY(sig, p.optional_u64("nSigFigs"));
        if (sig && (*sig < 2 || *sig > 5)) return fail_message("Hyperliquid nSigFigs must be 2, 3, 4, or 5");
        VORN_TRY(mantissa, p.optional_u64("mantissa"));
        if (mantissa && (!sig || *sig != 5 || (*mantissa != 1 && *mantissa != 2 && *mantissa != 5))) {
            return fail_message("Hyperliquid mantissa must be 1, 2, or 5 and requires nSigFigs=5");
        }
        VORN_TRY(symbol, p.required("product_symbol"));
        VORN_TRY(coin, client.coin(symbol));
        q.push_back("coin", json::Value(std::move(coin)));
        if (sig) q.push_back("nSigFigs", json::Value::from_u64(*sig));
        if (mantissa) q.push_back("mantissa", json::Value::from_u64(*mantissa));
        return json::Value(std::move(q));
    }
    if (rule == "candle_snapshot") {
        VORN_TRY(interval, p.required_one_of("interval", kIntervals));
        VORN_TRY(start, p.required_u64("startTime"));
        VORN_TRY(end, p.required_u64("endTime"));
        if (end < start) return fail_message("Hyperliquid endTime must be greater than or equal to startTime");
        VORN_TRY(symbol, p.required("product_symbol"));
        VORN_TRY(coin, client.coin(symbol));
        json::Object req;
        req.push_back("coin", json::Value(std::move(coin)));
        req.push_back("interval", json::Value(interval));
        req.push_back("startTime", json::Value::from_u64(start));
        req.push_back("endTime", json::Value::from_u64(end));
        q.push_back("req", json::Value(std::move(req)));
        return json::Value(std::move(q));
    }
    if (rule == "funding_history" || rule == "time_range") {
        VORN_TRY(start, p.required_u64("startTime"));
        VORN_TRY(end, p.optional_u64("endTime"));
        if (end && *end < start) {
            return fail_message(rule == "time_range" ? "Hyperliquid endTime must not precede startTime"
                                                     : "Hyperliquid endTime must be greater than or equal to startTime");
        }
        if (rule == "time_range") {
            VORN_TRY(user, p.address("user"));
            q.push_back("user", json::Value(std::move(user)));
        } else {
            VORN_TRY(symbol, p.required("product_symbol"));
            VORN_TRY(coin, client.coin(symbol));
            q.push_back("coin", json::Value(std::move(coin)));
        }
        q.push_back("startTime", json::Value::from_u64(start));
        if (end) q.push_back("endTime", json::Value::from_u64(*end));
        if (row.field("aggregateByTime")) {
            VORN_TRY(aggregate, p.optional_bool("aggregateByTime"));
            if (aggregate) q.push_back("aggregateByTime", json::Value(*aggregate));
        }
        return json::Value(std::move(q));
    }
    for (std::size_t i = 0; i < row.fields.size(); ++i) {
        const auto& f = row.fields[i];
        const std::string wire(f.wire);
        const bool present = p.has(f.name);
        if (f.kind == "address") {
            if (!f.required && !present) continue;
            VORN_TRY(a, p.address(f.name));
            q.push_back(wire, json::Value(std::move(a)));
        } else if (f.kind == "coin") {
            VORN_TRY(symbol, p.required(f.name));
            VORN_TRY(coin, client.coin(symbol));
            q.push_back(wire, json::Value(std::move(coin)));
        } else if (f.kind == "str") {
            if (!f.required && !present) continue;
            VORN_TRY(t, p.required(f.name));
            q.push_back(wire, json::Value(t));
        } else if (f.kind == "raw") {
            if (auto v = p.get(f.name)) {
                q.push_back(wire, json::Value(*v));
            } else if (const json::Value* d = field_member(row, i, "default")) {
                q.push_back(wire, *d);
            } else if (f.required) {
                const std::string_view missing = row.text("missing");
                if (!missing.empty()) return fail_message(std::string(missing));
                return fail_message(fill("missing required parameter: {}", f.name));
            }
        } else if (f.kind == "uint") {
            if (f.required) {
                VORN_TRY(n, p.required_u64(f.name));
                q.push_back(wire, json::Value::from_u64(n));
            } else {
                VORN_TRY(n, p.optional_u64(f.name));
                if (n) q.push_back(wire, json::Value::from_u64(*n));
            }
        } else if (f.kind == "oid") {
            VORN_TRY(t, p.required(f.name));
            VORN_TRY(id, order_id_value(t));
            q.push_back(wire, std::move(id));
        } else if (f.kind == "true_flag") {
            VORN_TRY(b, p.optional_bool(f.name));
            if (b && *b) q.push_back(wire, json::Value(true));
        } else if (f.kind == "token_id") {
            VORN_TRY(t, p.required(f.name));
            VORN_TRY(id, token_id(t));
            q.push_back(wire, json::Value(std::move(id)));
        }
    }
    return json::Value(std::move(q));
}

}  // namespace market

boost::asio::awaitable<Result<ValidatedResponse>> HyperliquidClient::info_request(const Entry& entry,
                                                                                  Params pairs) const {
    const Row& row = *entry.row;
    VORN_CO_TRY(query, market::query_from_row(*this, row, HyperliquidParams(std::move(pairs))));
    VORN_CO_TRY(response, co_await info_payload(std::move(query)));
    if (row.flag("null_as_list") && response.data.is_null()) response.data = json::Value(json::Array());
    co_return std::move(response);
}

}  // namespace vorn::exchanges::hyperliquid
