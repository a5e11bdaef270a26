#pragma once
// Reading and checking a KuCoin operation's parameters: the ordered
// (name, value) list as the caller gave it. Every look-up takes the first
// pair of a name, blank or not; values are used exactly as given (never
// trimmed). A value is blank when it is empty or Unicode white space only.
//
// Texts made here by a KuCoin operation itself carry "KuCoin: " (invalid);
// "missing required parameter: {}", "unsupported KuCoin parameter: {}" and the
// "KuCoin parameter {} ..." texts carry no such prefix.

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "kit/params.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::kucoin {

using exchange::Names;

inline constexpr exchange::ParamTexts kParamTexts{
    .unknown = "unsupported KuCoin parameter: {}",
    .json = "invalid JSON parameter {}: {}",
    .invalid = "KuCoin: {}",
};

// The kit's view with KuCoin's texts; `get` and `has` take the first pair of
// a name, blank or not, and `only` keeps the caller's order.
class KucoinParams : public exchange::ParamView {
public:
    explicit KucoinParams(const Params& pairs) noexcept : ParamView(pairs, kParamTexts) {}

    // The first value of the first listed name that has a pair (blank or not).
    std::optional<std::string_view> get_any(Names names) const noexcept;
    // The first value; "missing required parameter: {}" when absent or blank.
    Result<std::string_view> required(std::string_view name) const {
        return ParamView::required(name, exchange::Blank::absent);
    }
    // The first listed name whose first pair is not blank; else
    // "missing required parameter: {}" with the names joined by " or ".
    Result<std::string_view> required_any(Names names) const;
    // The first value (as `required` takes it) read as one JSON document.
    Result<json::Value> json_required(std::string_view name) const {
        return ParamView::json_required(name, exchange::Blank::absent);
    }
    // "unsupported KuCoin parameter: {}" for the first pair not listed.
    Status ensure_allowed(std::span<const std::string_view> names) const { return allowed(names); }
    Status ensure_allowed(Names names) const { return allowed(names); }
    // A body of the present names: strings as given, then signed integers,
    // then booleans, each group in list order.
    Result<json::Value> body(std::span<const std::string_view> strings, std::span<const std::string_view> integers,
                             std::span<const std::string_view> booleans) const;
    Result<json::Value> body(Names strings, Names integers = {}, Names booleans = {}) const {
        return body(std::span(strings.begin(), strings.size()), std::span(integers.begin(), integers.size()),
                    std::span(booleans.begin(), booleans.size()));
    }
};

namespace params {

// The process-wide sequence of generated client order ids; starts at 1.
extern std::atomic<std::uint64_t> CLIENT_OID_SEQUENCE;

// The outcome of a check whose value is not needed.
template <class T>
Status status(Result<T> result) {
    if (!result) return fail(std::move(result.error()));
    return {};
}

// "KuCoin: {message}".
VornError invalid(std::string_view message);

using exchange::take_param;

// Value checks: each passes when the name is absent and reads its first pair.
Status validate_enum(const Params& params, std::string_view name, Names allowed);
Status validate_enum(const Params& params, std::string_view name, std::span<const std::string_view> allowed);
Status validate_u64_range(const Params& params, std::string_view name, std::uint64_t minimum, std::uint64_t maximum);
Status validate_positive_u64(const Params& params, std::string_view name);
Status validate_positive_number(const Params& params, std::string_view name);
Status validate_client_oid(const Params& params, std::string_view name);
Status validate_text_length(const Params& params, std::string_view name, std::size_t maximum, bool ascii_only);
Status validate_time_range(const Params& params, std::string_view start, std::string_view end,
                           std::optional<std::uint64_t> max_span);
// Exactly one of the names has a first pair that is not blank.
Status require_exactly_one(const Params& params, Names names);
// `fixed` when the operation fixes the value, else the required pair of `name`.
Result<std::string_view> fixed_or_required(const KucoinParams& p, std::optional<std::string_view> fixed,
                                           std::string_view name);
// An order's side, as fixed_or_required reads "side": "buy" or "sell", else
// "unsupported KuCoin side: {}".
Result<std::string_view> order_side(const KucoinParams& p, std::optional<std::string_view> fixed);

void insert_required_string(json::Value& body, std::string_view name, std::string_view value);
void insert_truthy_bool(json::Value& body, std::string_view name, bool flag);
// A JSON value as the text a parameter would hold: null as "", a string's
// content, anything else its compact JSON text.
std::string json_value_string(const json::Value& value);
// "1", "true", "True" / "0", "false", "False"; nothing for any other text.
std::optional<bool> bool_value(std::string_view text) noexcept;

// "vorn-{milliseconds}-{sequence}".
std::string generate_client_oid();

// A KuCoin symbol from a product symbol when no table answers: fewer than
// three "-" pieces unchanged; else base-quote, or baseQUOTE + "M" for futures
// (BTC written XBT).
std::string exchange_symbol_fallback(std::string_view symbol, bool futures);

// "timeframe" pairs rewritten into "type" (spot) or "granularity" (futures)
// pairs; "type" and "granularity" pairs checked.
Status normalize_spot_timeframe(Params& params);
Status normalize_futures_timeframe(Params& params);

}  // namespace params
}  // namespace vorn::exchanges::kucoin
