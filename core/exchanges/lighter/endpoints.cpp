/*
 * Checks and sends Lighter requests that are described by JSON endpoint rows, and also serves the
 * simpler field-schema rows. For an endpoint row, `check` allows only the accepted names and runs
 * the row's "checks" objects in order through `run_check`. `EndpointRows::build` then turns the
 * surviving pairs into an `EndpointCall` (query or form pairs, headers and a filled path), and
 * `execute` sends it to the REST host or a rebased explorer client. A field-schema row instead
 * runs `FieldSchemaRows` through the same table engine and sends the caller's own pairs with a
 * required auth header. Both handlers call `exchange::table::prepare` first, so a request is sent
 * only after every step has passed.
 */
#include "exchanges/lighter/endpoints.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "kit/params.hpp"
#include "kit/schema/schema.hpp"
#include "kit/table/engine.hpp"
#include "text/text.hpp"
#include "url/url.hpp"

namespace vorn::exchanges::lighter {

using exchange::table::Row;

namespace {
// The outcome of a reading whose value is not needed.
template <class T>
Status drop(Result<T> r) {
    // Keeps the error of a reading and discards its value, so checks that only need pass or fail
    // can return a plain Status.
    if (!r) return fail(std::move(r.error()));
    return {};
}
}  // namespace

// ---- the market and account checks ----------------------------------------

namespace market {

Status validate_market_selector(const Params& params, bool required) {
    const LighterParams p(params);
    const auto symbol = p.get("product_symbol");
    const auto id = p.get("market_id");
    // Giving both selectors is an error even when both are valid. A blank product_symbol is
    // reported as missing, and a market_id only has to parse as a signed 64-bit integer.
    if (symbol && id) return fail_message("Lighter accepts either market_id or product_symbol, not both");
    if (symbol) {
        if (text::blank(*symbol)) return fail(exchange::missing_parameter("product_symbol"));
        return {};
    }
    if (id) return drop(params::parse_i64(*id, "market_id"));
    // Having neither selector is an error only when the check asks for one; otherwise the row may
    // run without a market.
    if (required) return fail(exchange::missing_parameter("market_id or product_symbol"));
    return {};
}

Status validate_time_series(const Params& params) {
    const LighterParams p(params);
    // Both timestamps are required, unsigned, and at most this bound, so a value one above it
    // fails with a 0..kLimit range error.
    constexpr std::uint64_t kLimit = 5000000000000;
    for (std::string_view name : {"start_timestamp", "end_timestamp"}) {
        VORN_TRY(v, p.required_u64(name));
        if (v > kLimit) return fail(params::range_error_u64(name, 0, kLimit));
    }
    // count_back is required and read as signed. The order check runs last, after both timestamps
    // have parsed.
    VORN_TRY_VOID(p.required_i64("count_back"));
    return drop(p.ensure_time_order("start_timestamp", "end_timestamp"));
}

Status validate_optional_i64(const Params& params, Names names) {
    const LighterParams p(params);
    // Each listed name may be absent, but any present one must parse as a signed 64-bit integer;
    // the first failure stops the loop.
    for (auto name : names) VORN_TRY_VOID(p.optional_i64(name));
    return {};
}

Status validate_optional_nonempty(const Params& params, Names names) {
    const LighterParams p(params);
    for (auto name : names) {
        auto v = p.get(name);
        // Only present values are checked: an absent name passes, while a present blank one is
        // reported as missing.
        if (v && text::blank(*v)) return fail(exchange::missing_parameter(name));
    }
    return {};
}

}  // namespace market

namespace account {

Status validate_optional_timestamp_pair(const Params& params, std::string_view start, std::string_view end) {
    const LighterParams p(params);
    VORN_TRY_VOID(p.optional_u64(start));
    VORN_TRY_VOID(p.optional_u64(end));
    // Either timestamp may be absent; ensure_time_order is left to decide what happens when only
    // one is given.
    return drop(p.ensure_time_order(start, end));
}

Status validate_optional_timestamp_range(const Params& params, std::uint64_t low, std::uint64_t high) {
    const LighterParams p(params);
    // Both timestamps use the same inclusive bounds, and the order check runs only after both have
    // passed their ranges.
    VORN_TRY_VOID(p.optional_u64_range("start_timestamp", low, high));
    VORN_TRY_VOID(p.optional_u64_range("end_timestamp", low, high));
    return drop(p.ensure_time_order("start_timestamp", "end_timestamp"));
}

}  // namespace account

namespace endpoints {

const exchange::table::Table& table(std::string_view prefix) { return exchange::table::exchange_table("lighter", prefix); }

std::uint64_t export_window_end(std::uint64_t row_max, std::uint64_t now_ms) noexcept {
    constexpr std::uint64_t kYearMs = 365ULL * 24 * 60 * 60 * 1000;
    // The bound is the row's own maximum or one year (31,536,000,000 ms) past the clock, whichever
    // is larger. With row_max 2,000,000,000,000 and now_ms 1,700,000,000,000, the clock bound is
    // 1,731,536,000,000, so the row's maximum wins.
    return std::max(row_max, now_ms + kYearMs);
}

namespace {

// The pub_data_type names a caller may ask for. The pub_data_type check compares each requested
// name to this list exactly and case-sensitively.
constexpr std::array<std::string_view, 38> kPubDataTypes = {
    "Empty", "L1Deposit", "L1CreateMarket", "L1UpdateMarket", "L2CreateSubAccount", "L2CreatePublicPool",
    "L2UpdatePublicPool", "L2MintShares", "L2UpdateLeverage", "L2UpdateMargin", "L2Transfer", "Withdraw", "Trade",
    "TradeWithFunding", "LiquidationTrade", "LiquidationTradeWithFunding", "BurnedShares", "ExitPosition",
    "ExitPositionWithFunding", "Deleverage", "DeleverageWithFunding", "L1RegisterAsset", "L1UpdateAsset",
    "L1CreateSpotMarket", "L1UpdateSpotMarket", "WithdrawV2", "L1CreateMarketV2", "L1DepositV2", "L1UpdateMarketV2",
    "L2TransferV2", "L2CreateStakingPool", "L2UpdateStakingPool", "L2StakeAssets", "UnstakeAssets",
    "L1SetSystemConfig", "ExecutedPendingUnlock", "L2UpdateAccountConfig", "L2UpdateMarketConfig"};

// A missing key or a non-string value reads as an empty view. The view points into `object`, so it
// is valid only while that JSON lives.
std::string_view text_of(const json::Value& object, std::string_view key) {
    const json::Value* v = object.get(key);
    const std::string* s = v ? v->if_string() : nullptr;
    return s ? std::string_view(*s) : std::string_view();
}

bool flag_of(const json::Value& object, std::string_view key) {
    const json::Value* v = object.get(key);
    const bool* b = v ? v->if_bool() : nullptr;
    // A missing key or a non-boolean value reads as false, so a check without "required" is
    // optional.
    return b && *b;
}

std::uint64_t u64_of(const json::Value& object, std::string_view key) {
    const json::Value* v = object.get(key);
    // A missing key, or a value that as_u64 cannot read, gives 0. A range check without "min"
    // therefore starts at zero.
    return v ? v->as_u64().value_or(0) : 0;
}

std::vector<std::string_view> texts_of(const json::Value* array) {
    std::vector<std::string_view> out;
    // A null pointer or a non-array value gives an empty list, and non-string items are skipped
    // silently; the views borrow from the JSON.
    if (const json::Array* items = array ? array->if_array() : nullptr) {
        for (const auto& item : *items) {
            if (const std::string* s = item.if_string()) out.emplace_back(*s);
        }
    }
    return out;
}

// The choices of the row's field `name` (none when it has no such field).
Names choices_of(const Row& row, std::string_view name) {
    const exchange::table::Field* field = row.field(name);
    // An empty Names from a missing field means a one_of check on an unknown field has no choices
    // to match.
    return field ? Names(field->choices) : Names();
}

// The JSON text as an array of strings (pub_data_type).
std::optional<std::vector<std::string>> string_array(std::string_view text) {
    auto parsed = json::parse_raw(text);
    // Unlike texts_of, a single non-string item rejects the whole text, so a caller can tell
    // malformed input from an empty array.
    if (!parsed || !parsed->is_array()) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& item : parsed->as_array()) {
        if (!item.is_string()) return std::nullopt;
        out.push_back(item.as_string());
    }
    return out;
}

bool positive_finite(std::string_view text) {
    auto v = exchange::parse_f64(text);
    // Rejects unparsable text, NaN, infinities, zero and negatives, so "0" and "-1" fail and "0.5"
    // passes.
    return v && std::isfinite(*v) && *v > 0;
}

Status check_private_account(const LighterClient& client, const LighterParams& p) {
    // An account_index given by the caller must parse as unsigned. Without one, the client's
    // configured account must exist.
    if (auto given = p.get("account_index")) {
        return drop(params::parse_u64(*given, "account_index"));
    }
    if (!client.account_index()) return fail_message("Lighter private requests require account_index.");
    return {};
}

Status run_check(const LighterClient& client, const Row& row, const json::Value& c, const Params& params) {
    const LighterParams p(params);
    // Missing "check" or "name" members read as empty, so an object without "check" falls through
    // to the unknown-check error at the end.
    const std::string_view kind = text_of(c, "check");
    const std::string_view name = text_of(c, "name");
    const bool required = flag_of(c, "required");
    if (kind == "required") return drop(p.required(name));
    if (kind == "nonblank") {
        auto names = texts_of(c.get("names"));
        return market::validate_optional_nonempty(params, names);
    }
    if (kind == "nonblank_all") {
        // Every accepted parameter the caller actually sent must pass the same test as a
        // "required" check.
        for (auto accepted : row.accepts) {
            if (p.has(accepted)) VORN_TRY_VOID(p.required(accepted));
        }
        return {};
    }
    if (kind == "selector") return market::validate_market_selector(params, required);
    if (kind == "one_of") {
        // The allowed values come from the row's field of the same name, not from the check
        // object.
        const Names values = choices_of(row, name);
        if (required) return drop(p.required_one_of(name, values));
        return drop(p.optional_one_of(name, values));
    }
    if (kind == "each_one_of") return p.each_one_of(name, choices_of(row, name));
    if (kind == "range") {
        const std::uint64_t min = u64_of(c, "min");
        const std::uint64_t max = u64_of(c, "max");
        if (required) return drop(p.required_u64_range(name, min, max));
        return drop(p.optional_u64_range(name, min, max));
    }
    if (kind == "i64") {
        if (required) return drop(p.required_i64(name));
        return drop(p.optional_i64(name));
    }
    if (kind == "u64") {
        if (required) return drop(p.required_u64(name));
        return drop(p.optional_u64(name));
    }
    if (kind == "bool") return drop(p.optional_bool(name));
    if (kind == "time_series") return market::validate_time_series(params);
    if (kind == "account") return check_private_account(client, p);
    if (kind == "pair") {
        return account::validate_optional_timestamp_pair(params, text_of(c, "start"), text_of(c, "end"));
    }
    if (kind == "export_window") {
        // The upper bound is computed from the current clock on every call, so the same row
        // accepts later end timestamps as time passes.
        VORN_TRY(now, signing::unix_timestamp_ms());
        return account::validate_optional_timestamp_range(params, u64_of(c, "min"),
                                                          export_window_end(u64_of(c, "max"), now));
    }
    if (kind == "market_ids") {
        // Every repeated market_ids value must be an integer from 0 to 32767.
        for (auto v : p.values("market_ids")) {
            auto id = exchange::parse_i64(v);
            if (!id || *id < 0 || *id > 32767) return fail_message("Lighter market_ids must be non-negative 16-bit integers");
        }
        return {};
    }
    if (kind == "client_order_indexes") {
        // Splits on commas, keeping empty pieces. "1,2,3" gives three pieces and "1,,2" gives "1",
        // "", "2"; an absent parameter gives one empty piece.
        const std::string_view list = p.get("client_order_indexes").value_or("");
        std::vector<std::string_view> pieces;
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = list.find(',', start);
            pieces.push_back(list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
        if (pieces.size() > 20) return fail_message("Lighter client_order_indexes must contain 1..=20 values");
        // After the count cap of 20, each piece must parse as a signed 64-bit integer.
        for (auto piece : pieces) VORN_TRY_VOID(params::parse_i64(piece, "client_order_indexes"));
        return {};
    }
    if (kind == "next_nonce") {
        VORN_TRY(account, p.optional_u64("account_index"));
        // When the caller gives no account_index, the client must be able to supply one; the value
        // is only checked here and is resolved again in build.
        if (!account) VORN_TRY_VOID(client.private_account_index());
        // A given api_key_index must lie within 0..kMaxApiKeyIndex. Otherwise the client must
        // supply its own key index.
        VORN_TRY(key, p.optional_u64_range("api_key_index", 0, kMaxApiKeyIndex));
        if (!key) VORN_TRY_VOID(client.private_api_key_index());
        return {};
    }
    if (kind == "pub_data_type") {
        auto given = p.get("pub_data_type");
        // An absent pub_data_type passes, because the filter is optional.
        if (!given) return {};
        auto names = string_array(*given);
        if (!names) return fail_message("pub_data_type must be a JSON string array");
        for (const auto& n : *names) {
            bool known = false;
            for (auto t : kPubDataTypes) known = known || t == n;
            if (!known) return fail_message("invalid pub_data_type");
        }
        return {};
    }
    if (kind == "api_key_indexes") {
        // An absent parameter is parsed as empty text, so it fails the same way as malformed JSON.
        auto parsed = json::parse_raw(p.get("api_key_indexes").value_or(""));
        if (!parsed || !parsed->is_array()) return fail_message("api_key_indexes must be a JSON integer array");
        std::vector<std::uint64_t> indexes;
        for (const auto& item : parsed->as_array()) {
            // Non-number items, and numbers that as_u64 cannot read, reject the whole list.
            auto v = item.is_number() ? item.as_u64() : std::nullopt;
            if (!v) return fail_message("api_key_indexes must be a JSON integer array");
            indexes.push_back(*v);
        }
        std::set<std::uint64_t> seen;
        for (auto v : indexes) {
            // insert reports false for a repeated index, so [1, 1] fails even though both values
            // are in range.
            if (v > kMaxApiKeyIndex || !seen.insert(v).second) {
                return fail_message("API key indexes must be distinct and within 0..254");
            }
        }
        return {};
    }
    if (kind == "signed_tx_info") {
        auto parsed = json::parse_raw(p.get("tx_info").value_or(""));
        if (!parsed) return fail_message("tx_info must be signed transaction JSON");
        const json::Value* sig = parsed->get("Sig");
        // Only a non-empty string Sig member is required; the rest of the transaction is not
        // inspected here.
        if (!sig || !sig->is_string() || sig->as_string().empty()) return fail_message("tx_info must contain Sig");
        return {};
    }
    if (kind == "lease_amount") {
        const std::string_view amount = p.get("lease_amount").value_or("");
        // Only ASCII digits with at least one nonzero digit pass: "007" passes, while "000", "",
        // "1.5" and "+5" fail.
        bool digits = !amount.empty(), nonzero = false;
        for (char ch : amount) {
            digits = digits && ch >= '0' && ch <= '9';
            nonzero = nonzero || (ch >= '1' && ch <= '9');
        }
        if (!digits || !nonzero) return fail_message("lease_amount must be positive integer raw units");
        return {};
    }
    if (kind == "rfq_amounts") {
        // At least one amount is required, and each one given must be a positive finite number.
        if (!p.has("base_amount") && !p.has("quote_amount")) {
            return fail_message("Lighter RFQ requires base_amount or quote_amount");
        }
        for (std::string_view amount : {"base_amount", "quote_amount"}) {
            auto v = p.get(amount);
            if (v && !positive_finite(*v)) return fail_message(fill("Lighter RFQ {} must be positive", amount));
        }
        return {};
    }
    if (kind == "positive_number") {
        auto v = p.get(name);
        // The error text comes from the check's "message" member, so each row words its own
        // failure.
        if (v && !positive_finite(*v)) return fail_message(std::string(text_of(c, "message")));
        return {};
    }
    // An unrecognised kind is a runtime error in the table rather than a bad parameter, so
    // misspelled checks surface as soon as a row runs.
    return fail(VornError::runtime(fill("Lighter endpoint row {} has an unknown check {}", row.name, kind)));
}

// Whether the row sends the parameter `name` (its "query": the names sent).
bool sent(const Row& row, std::string_view name) {
    // A row with no "query" array sends nothing, because every pair is filtered through this test.
    const json::Value* query = row.source->get("query");
    const json::Array* names = query ? query->if_array() : nullptr;
    if (names == nullptr) return false;
    return std::any_of(names->begin(), names->end(), [&](const json::Value& v) {
        const std::string* s = v.if_string();
        return s && *s == name;
    });
}

bool maps_market(const Row& row) {
    const std::string_view builder = row.text("query_builder");
    // Only these two builders map product_symbol to market_id. For other builders the symbol alias
    // is turned off.
    return builder == "market" || builder == "account_market";
}

Result<HeaderMap> build_headers(const LighterClient& client, const Row& row, const Params& params) {
    const std::string_view mode = row.text("authorization");
    // A missing "authorization" text is treated as "none".
    if (mode.empty() || mode == "none") return HeaderMap{};
    if (mode == "required") return market::auth_header_required(client, params);
    if (mode == "optional") {
        // In optional mode, the client decides from the params whether to make a token.
        VORN_TRY(token, client.auto_auth(params));
        return market::auth_header_from_params(params, std::move(token));
    }
    // Any other mode, such as token_when_credentials, attaches a token only when the client holds
    // a private key.
    std::optional<std::string> token;
    if (client.has_private_key()) {
        VORN_TRY(made, client.create_auth_token());
        token = std::move(made);
    }
    return market::auth_header_from_params(params, std::move(token));
}

// The path with each "{name}" replaced by the form-encoded value.
std::string build_path(const Row& row, const Params& params) {
    const LighterParams p(params);
    std::string path(row.path);
    // Replaces placeholders left to right, always searching from the start of the path. A missing
    // parameter becomes an empty segment, and a '{' with no closing '}' leaves the rest of the
    // path unchanged.
    for (;;) {
        const std::size_t open = path.find('{');
        if (open == std::string::npos) return path;
        const std::size_t close = path.find('}', open);
        if (close == std::string::npos) return path;
        const std::string name = path.substr(open + 1, close - open - 1);
        path.replace(open, close - open + 1, url::form_encode(p.get(name).value_or("")));
    }
}

// An endpoint row's request: its query or form, headers and path.
struct EndpointCall {
    // The query pairs for a GET, or the form for a POST.
    Params pairs;
    HeaderMap headers;
    std::string path;
};

}  // namespace

Status check(const LighterClient& client, const Row& row, const Params& params) {
    const LighterParams p(params);
    // Only names listed under "repeatable" may appear more than once.
    const auto repeatable = texts_of(row.source->get("repeatable"));
    VORN_TRY_VOID(p.ensure_allowed_with_repeated(row.accepts, repeatable));
    if (const json::Array* checks = row.source->get("checks") ? row.source->get("checks")->if_array() : nullptr) {
        // Checks run in table order and the first failure stops the rest, so earlier checks guard
        // later ones.
        for (const auto& c : *checks) VORN_TRY_VOID(run_check(client, row, c, params));
    }
    return {};
}

namespace {

using exchange::table::Step;

// The names and checks, then the pairs the row sends (the product symbol
// mapped to its market), then the request.
constexpr Step kOrder[] = {Step::Check, Step::Pairs};
// The engine runs the row's checks before it builds the pairs.
constexpr exchange::table::SendOptions kOptions{.order = kOrder};
// Tells the engine to resolve product_symbol into a market_id value.
constexpr exchange::table::SymbolAlias kMarket{.product = "product_symbol", .field = "market_id"};

// The client as the table engine sees an endpoint row.
struct EndpointRows {
    // Both members are references, so an EndpointRows must not outlive the client or the params it
    // was built from.
    const LighterClient& client;
    const Params& params;

    const exchange::ParamTexts& param_texts() const { return kParamTexts; }
    std::optional<exchange::table::SymbolAlias> symbol_alias(const Row& row) const {
        // The alias applies only to market builders, so other rows keep product_symbol as an
        // ordinary parameter.
        if (maps_market(row)) return kMarket;
        return std::nullopt;
    }
    Result<std::string> exchange_symbol(std::string_view symbol) const {
        // Resolves a product symbol through the client's product table for its network; a failed
        // lookup fails the whole request.
        return LighterClient::market_id(client.product_table(), client.network(), symbol);
    }
    Status check(const Row& row, const exchange::ParamView& view) const {
        // Runs the same names-and-checks as the declined handlers, on the engine's view of the
        // pairs.
        return endpoints::check(client, row, view.pairs());
    }

    // The row's "query" names from the pairs; the configured account where
    // the row sends one and the caller gave none; the market last.
    Result<EndpointCall> build(const Row& row, Params pairs) const {
        const LighterParams p(params);
        const std::string_view builder = row.text("query_builder");
        EndpointCall call;
        // The nonce builder ignores the incoming pairs and always sends exactly the resolved
        // account and key indexes.
        if (builder == "next_nonce") {
            VORN_TRY(account, p.optional_u64("account_index"));
            VORN_TRY(account_index, client.private_account_index(account));
            VORN_TRY(key, p.optional_u64("api_key_index"));
            VORN_TRY(key_index, client.private_api_key_index(key));
            call.pairs = {{"account_index", std::to_string(account_index)},
                          {"api_key_index", std::to_string(key_index)}};
        } else {
            std::optional<std::string> mapped;
            if (maps_market(row) && p.has(kMarket.product)) {
                // Takes the last pair, where the engine leaves the mapped market id when
                // product_symbol was given. Popping it keeps it out of the "query" filter below.
                mapped = std::move(pairs.back().second);
                pairs.pop_back();
            }
            if (builder == "pub_data_type") {
                if (auto given = p.get("pub_data_type")) {
                    // Each name from the JSON array becomes its own repeated pub_data_type pair;
                    // text that is not a string array adds none.
                    for (auto& name : string_array(*given).value_or(std::vector<std::string>{})) {
                        call.pairs.emplace_back("pub_data_type", std::move(name));
                    }
                }
            }
            for (auto& pair : pairs) {
                const exchange::table::Field* f = exchange::table::field_by_wire(row, pair.first);
                // A pair is sent only if its wire name belongs to one of the row's fields and that
                // field's name is in the row's "query".
                if (f && sent(row, f->name)) call.pairs.push_back(std::move(pair));
            }
            if (builder == "account" || builder == "account_market") {
                // The configured account is added only when a field with wire name account_index
                // is in the row's query and the caller did not already supply it.
                const bool wants_account = std::any_of(row.fields.begin(), row.fields.end(), [&](const auto& f) {
                    return f.wire == "account_index" && sent(row, f.name);
                });
                const bool has_account = std::any_of(call.pairs.begin(), call.pairs.end(),
                                                     [](const auto& pair) { return pair.first == "account_index"; });
                if (wants_account && !has_account) {
                    VORN_TRY(account, client.private_account_index());
                    call.pairs.emplace_back("account_index", std::to_string(account));
                }
            }
            // The mapped market id goes in after the filters, so it is set even if market_id
            // passed no field test.
            if (mapped) market::upsert(call.pairs, "market_id", std::move(*mapped));
        }
        // Headers are read from the original params rather than the filtered pairs, so
        // authorization inputs need not be in the query.
        VORN_TRY(headers, build_headers(client, row, params));
        call.headers = std::move(headers);
        if (row.flag("drop_empty")) {
            // When the row asks, pairs and headers with empty values are dropped before sending,
            // so a blank optional value never reaches the server.
            std::erase_if(call.pairs, [](const auto& pair) { return pair.second.empty(); });
            std::erase_if(call.headers, [](const auto& header) { return header.second.empty(); });
        }
        call.path = build_path(row, params);
        return call;
    }

    // On the explorer host for explorer rows; a POST sends the pairs as its form.
    boost::asio::awaitable<Result<ValidatedResponse>> execute(const Row& row, EndpointCall call) const {
        std::optional<LighterClient> explorer;
        // Explorer rows need a configured explorer base URL. The request then goes through a copy
        // of the client rebased onto that host.
        if (row.text("base") == "explorer") {
            const auto& base = client.explorer_base_url();
            if (!base) {
                co_return fail_message(
                    "explorer_base_url must be configured for this network; no documented default is available");
            }
            explorer = client.rebased(*base);
        }
        // `explorer` outlives `target`'s use in this coroutine, so the reference stays valid
        // across the co_await.
        const LighterClient& target = explorer ? *explorer : client;
        if (row.method == HttpMethod::Post) {
            co_return co_await target.path_request(HttpMethod::Post, std::move(call.path), {}, std::move(call.pairs),
                                                   std::move(call.headers), false);
        }
        co_return co_await target.get_path(std::move(call.path), std::move(call.pairs), std::move(call.headers));
    }
};

}  // namespace

}  // namespace endpoints

// ---- the handlers ----------------------------------------------------------

boost::asio::awaitable<Result<ValidatedResponse>> LighterClient::endpoint_request(const Entry& entry,
                                                                                  Params params) const {
    // `rows` borrows `params`, which is owned by this coroutine frame, so the borrow stays valid
    // until execute finishes.
    const endpoints::EndpointRows rows{*this, params};
    // prepare runs the steps in kOptions (checks, then pairs) and returns the EndpointCall from
    // build, or the first error.
    VORN_CO_TRY(call, exchange::table::prepare(rows, *entry.row, params, endpoints::kOptions));
    co_return co_await rows.execute(*entry.row, std::move(call));
}

boost::asio::awaitable<Result<ValidatedResponse>> LighterClient::declined_public(const Entry& entry,
                                                                                 Params params) const {
    // The checks still run, so a bad parameter reports its own error before the call is declined
    // as unsupported.
    VORN_CO_TRY_VOID(endpoints::check(*this, *entry.row, params));
    co_return fail_message(fill("unsupported Lighter public method: {}", entry.name));
}

boost::asio::awaitable<Result<ValidatedResponse>> LighterClient::declined_private(const Entry& entry,
                                                                                  Params params) const {
    VORN_CO_TRY_VOID(endpoints::check(*this, *entry.row, params));
    co_return fail_message(fill("unsupported Lighter private method: {}", entry.name));
}

// ---- the field-schema endpoints -------------------------------------------

namespace schema_requests::field_schemas {
// Builds errors with the endpoint parameter texts, for use by the field-schema checks below.
VornError invalid(std::string_view message) { return exchange::invalid(kParamTexts, message); }
}  // namespace schema_requests::field_schemas

namespace {

bool address_text(std::string_view v) {
    // Needs exactly "0x" plus 40 hex digits of either case: 42 characters in all, with an
    // uppercase "0X" rejected.
    if (v.size() != 42 || v.substr(0, 2) != "0x") return false;
    for (char c : v.substr(2)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

using exchange::table::Step;

// The field-schema rows' texts: a blank value reads as missing.
constexpr exchange::ParamTexts kFieldTexts{
    .unknown = kParamTexts.unknown,
    .duplicate = kParamTexts.duplicate,
    .blank = exchange::kMissingParameter,
    .missing = "Lighter: {} is required",
    .one_of = "Lighter: invalid {}",
    .invalid = kParamTexts.invalid,
};

// The names, each field in row order (presence, blank, choices, then its
// kind and bounds), then the addresses and the fast withdrawal's signatures.
constexpr Step kFieldOrder[] = {Step::Check, Step::Fields, Step::Rules};
// The engine runs the names check, then each field in row order through place, then rules.
constexpr exchange::table::SendOptions kFieldOptions{.order = kFieldOrder};

// A field-schema row checked; the request is the caller's pairs of its fields.
struct FieldsChecked {
    // Points at the ParamView's pairs, which must stay alive while the engine places fields.
    const Params* pairs;
};

// The client as the table engine sees a field-schema row ("accepts" lists
// the authorization header).
struct FieldSchemaRows {
    const exchange::ParamTexts& param_texts() const { return kFieldTexts; }

    Status check(const Row& row, const exchange::ParamView& params) const {
        // Only accepted names are allowed, and none may repeat.
        return params.allowed(row.accepts, {.repeats = false});
    }

    // The state carried through place is only the caller's pairs; the request itself is built
    // later, in field_schema_request.
    FieldsChecked start(const Row&, const exchange::ParamView& params) const { return {&params.pairs()}; }

    // The value by its kind; a number or int field within the row's
    // "minimum" and "maximum".
    Status place(FieldsChecked& checked, const Row& row, const exchange::table::Field& field, std::string_view value,
                 bool) const {
        using schema_requests::field_schemas::invalid;
        const LighterParams p(*checked.pairs);
        VORN_TRY_VOID(schema::encode(field.name, value, field.kind));
        // The field's index in row.fields picks the JSON spec at the same index, so the row's
        // "fields" array and its parsed fields must stay aligned.
        const json::Value& spec = row.source->get("fields")->as_array()[&field - row.fields.data()];
        const json::Value* min = spec.get("minimum");
        const json::Value* max = spec.get("maximum");
        if (field.kind == "number") {
            auto number = exchange::parse_f64(value);
            if (!number) return fail(invalid("invalid percentage"));
            // A missing or unreadable bound defaults to 0 below and the largest double above, and
            // NaN or infinity are always rejected.
            const double low = min ? min->as_f64().value_or(0) : 0;
            const double high = max ? max->as_f64().value_or(std::numeric_limits<double>::max())
                                    : std::numeric_limits<double>::max();
            if (!std::isfinite(*number) || *number < low || *number > high) {
                return fail(invalid("percentage must be within 0..100"));
            }
        } else if (field.kind == "int") {
            constexpr std::uint64_t kHigh = 9223372036854775808ULL;
            // Missing bounds default to 0 and kHigh. The field is read as required here, even
            // though place runs only for fields being checked.
            VORN_TRY_VOID(drop(p.required_u64_range(field.name, min ? min->as_u64().value_or(0) : 0,
                                                    max ? max->as_u64().value_or(kHigh) : kHigh)));
        } else if (field.kind == "bool") {
            VORN_TRY_VOID(drop(p.optional_bool(field.name)));
        }
        return {};
    }

    Status rules(const Row& row, const exchange::ParamView& params) const {
        using schema_requests::field_schemas::invalid;
        auto address = params.get("l1_address");
        // Only one address is checked: l1_address if present, otherwise to_address.
        if (!address) address = params.get("to_address");
        if (address && !address_text(*address)) return fail(invalid("address must contain 20 hex bytes"));
        if (row.name == "submit_fast_withdrawal") {
            auto parsed = json::parse_raw(params.get("tx_info").value_or(""));
            if (!parsed) return fail(invalid("tx_info must contain signed transaction JSON"));
            // A fast withdrawal needs both signatures as non-empty strings; other rows skip this
            // test.
            for (std::string_view member : {"Sig", "L1Sig"}) {
                const json::Value* v = parsed->get(member);
                if (!v || !v->is_string() || v->as_string().empty()) {
                    return fail(invalid(fill("fast withdrawal requires {}", member)));
                }
            }
        }
        return {};
    }
};

}  // namespace

boost::asio::awaitable<Result<ValidatedResponse>> LighterClient::field_schema_request(const Entry& entry,
                                                                                      Params params) const {
    const Row& row = *entry.row;
    // prepare's result carries only the pairs pointer, so it is used here just for its pass or
    // fail.
    VORN_CO_TRY_VOID(exchange::table::prepare(FieldSchemaRows{}, row, params, kFieldOptions));
    // Field-schema rows always require an authorization header, whatever the row says.
    VORN_CO_TRY(headers, market::auth_header_required(*this, params));
    // Sends only the first row.fields.size() accepted names. This assumes the row's accepts list
    // starts with its fields in order, followed by the authorization header.
    Params pairs = LighterParams(params).query(Names(row.accepts.data(), row.fields.size()));
    if (row.method == HttpMethod::Post) {
        co_return co_await path_request(HttpMethod::Post, std::string(row.path), {}, std::move(pairs),
                                        std::move(headers), false);
    }
    co_return co_await get_path(std::string(row.path), std::move(pairs), std::move(headers));
}

}  // namespace vorn::exchanges::lighter
