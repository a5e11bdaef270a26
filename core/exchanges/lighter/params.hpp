#pragma once
// The read-only view over a Lighter operation's (name, value) pairs. A name
// is looked up byte for byte and only its first pair is read; a value is
// blank when empty or only white space; values are never trimmed. The
// messages here are the ones users see for every Lighter operation.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error/error.hpp"
#include "kit/params.hpp"

namespace vorn::exchanges::lighter {

using Names = std::span<const std::string_view>;

// Lighter's texts for the kit's parameter view.
inline constexpr exchange::ParamTexts kParamTexts{
    .unknown = "unsupported Lighter parameter: {}",
    .duplicate = "duplicate Lighter parameter: {}",
    .one_of = "invalid Lighter {}: {}; expected one of {}",
    .invalid = "Lighter: {}",
};

namespace params {

// An optional single sign ("+"; "-" only for the signed form) then ASCII
// digits; else "invalid integer parameter {}: {}" with the reader's reason.
Result<std::int64_t> parse_i64(std::string_view value, std::string_view name);
Result<std::uint64_t> parse_u64(std::string_view value, std::string_view name);

// Appends (name, value as text) when a value is given.
void insert_optional_pair(Params& pairs, std::string_view name, std::optional<std::uint64_t> value);
void insert_optional_pair(Params& pairs, std::string_view name, std::optional<bool> value);

// "Lighter parameter {} must be between {} and {}".
VornError range_error(std::string_view name, std::string_view min, std::string_view max);
VornError range_error(std::string_view name, std::int64_t min, std::int64_t max);
VornError range_error_u64(std::string_view name, std::uint64_t min, std::uint64_t max);

}  // namespace params

// The kit's view with Lighter's texts.
class LighterParams : public exchange::ParamView {
public:
    explicit LighterParams(const Params& pairs) noexcept : ParamView(pairs, kParamTexts) {}

    // The value, else "missing required parameter: {}" (blank included).
    Result<std::string_view> required(std::string_view name) const {
        return ParamView::required(name, exchange::Blank::absent);
    }
    Result<std::optional<std::int64_t>> optional_i64(std::string_view name) const;
    Result<std::optional<std::uint64_t>> optional_u64(std::string_view name) const;
    Result<std::int64_t> required_i64(std::string_view name) const;
    Result<std::uint64_t> required_u64(std::string_view name) const;
    Result<std::optional<std::uint64_t>> optional_u64_range(std::string_view name, std::uint64_t min,
                                                            std::uint64_t max) const;
    Result<std::uint64_t> required_u64_range(std::string_view name, std::uint64_t min, std::uint64_t max) const;
    Result<std::optional<bool>> optional_bool(std::string_view name) const;
    Result<bool> required_bool(std::string_view name) const;
    Result<std::string_view> required_one_of(std::string_view name, Names allowed) const;
    Result<std::optional<std::string_view>> optional_one_of(std::string_view name, Names allowed) const;

    // Per pair in order: an unlisted name, then a name seen before (unless
    // repeatable); the first offending pair decides.
    Status ensure_allowed(Names allowed) const { return ensure_allowed_with_repeated(allowed, {}); }
    Status ensure_allowed(std::initializer_list<std::string_view> allowed) const {
        return ensure_allowed(Names(allowed.begin(), allowed.size()));
    }
    Status ensure_allowed_with_repeated(Names allowed, Names repeatable) const {
        return ParamView::allowed(allowed, {.repeats = false, .repeatable = repeatable});
    }
    // Both parsed unsigned when present; start above end:
    // "Lighter {} must not be greater than {}".
    Status ensure_time_order(std::string_view start, std::string_view end) const;

    // Every pair of a listed name, in list order (of the pairs).
    Params query(Names names) const { return only(names); }
    Params query(std::initializer_list<std::string_view> names) const { return only(names); }
};

}  // namespace vorn::exchanges::lighter
