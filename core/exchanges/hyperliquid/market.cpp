// Info queries: the rows of tables/info_*.json (market data, funding and the
// account queries of one user), each one JSON object posted to "/info". A
// row lists its parameters in the order of the query's members; rows with a
// "rule" build their query in rules below.

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "kit/table/engine.hpp"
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

// The plain info rows as the table engine sees them: each name once (a
// blank value is the kind's to refuse), then every field in row order, read
// by its kind into the query after its "type". A required field that is
// absent has the row's "missing" text when it gives one.
constexpr exchange::table::NameRules kNames{.blanks = true};
constexpr exchange::table::Step kOrder[] = {exchange::table::Step::Names, exchange::table::Step::Fields};
constexpr exchange::table::SendOptions kOptions{.names = kNames, .order = kOrder};

exchange::ParamTexts row_texts(const Row& row) {
    exchange::ParamTexts texts = kParamTexts;
    if (const std::string_view missing = row.text("missing"); !missing.empty()) texts.missing = missing;
    return texts;
}

struct InfoRows {
    const HyperliquidClient& client;
    const HyperliquidParams& p;
    exchange::ParamTexts texts;

    const exchange::ParamTexts& param_texts() const { return texts; }

    // The type, then the default of a field the caller left out (rows with a
    // default have that one field).
    json::Object start(const Row& row, const exchange::ParamView& params) const {
        json::Object q;
        q.push_back("type", json::Value(row.text("type")));
        for (std::size_t i = 0; i < row.fields.size(); ++i) {
            const json::Value* d = field_member(row, i, "default");
            if (d && !params.has(row.fields[i].name)) q.push_back(std::string(row.fields[i].wire), *d);
        }
        return q;
    }

    Status place(json::Object& q, const Row&, const exchange::table::Field& f, std::string_view value, bool) const {
        const std::string wire(f.wire);
        if (f.kind == "address") {
            VORN_TRY(a, p.address(f.name));
            q.push_back(wire, json::Value(std::move(a)));
        } else if (f.kind == "coin") {
            VORN_TRY(symbol, p.required(f.name));
            VORN_TRY(coin, client.coin(symbol));
            q.push_back(wire, json::Value(std::move(coin)));
        } else if (f.kind == "str") {
            VORN_TRY(t, p.required(f.name));
            q.push_back(wire, json::Value(t));
        } else if (f.kind == "raw") {
            q.push_back(wire, json::Value(value));
        } else if (f.kind == "uint") {
            // A required one reads as required (a blank refused), an optional one as given.
            if (f.required) {
                VORN_TRY(n, p.required_u64(f.name));
                q.push_back(wire, json::Value::from_u64(n));
            } else {
                VORN_TRY(n, p.optional_u64(f.name));
                q.push_back(wire, json::Value::from_u64(*n));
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
        return {};
    }
};

// A row without a rule of its own.
Result<json::Value> plain_query(const HyperliquidClient& client, const Row& row, const HyperliquidParams& p) {
    VORN_TRY(q, exchange::table::prepare(InfoRows{client, p, row_texts(row)}, row, p.pairs(), kOptions));
    return json::Value(std::move(q));
}

}  // namespace

namespace market {

Result<json::Value> query_from_row(const HyperliquidClient& client, const Row& row, const HyperliquidParams& p) {
    const std::string_view rule = row.text("rule");
    if (rule.empty()) return plain_query(client, row, p);
    VORN_TRY_VOID(exchange::table::check_names(row, p.pairs(), kParamTexts, kNames));
    json::Object q;
    q.push_back("type", json::Value(row.text("type")));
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
    return plain_query(client, row, p);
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
