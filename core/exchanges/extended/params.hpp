#pragma once
// The parameters of one Extended operation: (name, value) text pairs exactly
// as received, read through one vocabulary of look-ups and checks with the
// exchange's messages; and the readers the account and order code applies to
// fields of JSON bodies. Single-value look-ups take the first pair of a name
// (byte for byte); "blank" means empty or only Unicode white space; values
// are returned as given, untrimmed.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "kit/params.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::extended {

using exchange::Names;

inline constexpr exchange::ParamTexts kParamTexts{
    .unknown = "unsupported Extended parameter: {}",
    .duplicate = "duplicate Extended parameter: {}",
    .blank = "Extended parameter {} must not be empty",
    .missing = exchange::kMissingParameter,
    .integer = "invalid Extended integer {}: {}",
    .boolean = "invalid Extended boolean {}: {}",
    .one_of = "invalid Extended {}: {}; expected one of {}",
    .range = "Extended parameter {} must be between {} and {}",
    .order = "Extended {} must not be after {}",
};

inline constexpr std::uint64_t kU64Max = UINT64_MAX;

class ExtendedParams {
public:
    ExtendedParams() = default;
    explicit ExtendedParams(Params pairs) : pairs_(std::move(pairs)) {}
    ExtendedParams(std::initializer_list<Params::value_type> pairs) : pairs_(pairs) {}

    const Params& pairs() const noexcept { return pairs_; }
    exchange::ParamView view() const noexcept { return exchange::ParamView(pairs_, kParamTexts); }

    std::optional<std::string_view> get(std::string_view name) const noexcept { return view().get(name); }
    bool has(std::string_view name) const noexcept { return get(name).has_value(); }
    // The value of the first listed name that has a pair.
    std::optional<std::string_view> get_any(Names names) const noexcept;
    // The pairs whose names are listed, in the caller's order (repeats kept).
    Params only(Names names) const { return view().only(names); }
    Params only_names(std::span<const std::string_view> names) const { return view().only(names); }
    // A copy with (name, value) appended.
    ExtendedParams with(std::string_view name, std::string_view value) const;

    // "missing required parameter: {}", then "Extended parameter {} must not be empty".
    Result<std::string_view> required(std::string_view name) const {
        return view().required(name, exchange::Blank::refused);
    }
    // "invalid Extended integer {}: {}" with the reader's reason.
    Result<std::optional<std::uint64_t>> u64(std::string_view name) const { return view().u64(name); }
    Status optional_u64_range(std::string_view name, std::uint64_t min, std::uint64_t max) const;
    Status required_u64_range(std::string_view name, std::uint64_t min, std::uint64_t max) const;
    // Every pair of the name.
    Status repeated_u64_range(std::string_view name, std::uint64_t min, std::uint64_t max) const;
    // The first pair's value, compared exactly.
    Status optional_one_of(std::string_view name, Names allowed) const { return view().one_of(name, allowed); }
    Status required_one_of(std::string_view name, Names allowed) const;
    // Every pair of the name.
    Status repeated_one_of(std::string_view name, Names allowed) const { return view().each_one_of(name, allowed); }
    // Exactly "true" or "false".
    Status optional_bool(std::string_view name) const;
    Status required_positive_decimal(std::string_view name) const;
    // A required value usable as one path segment: ASCII letters, digits,
    // "-", "_" and "."; "." and ".." are refused, since they name another
    // path. "invalid Extended path parameter {}: {}".
    Result<std::string_view> path_segment(std::string_view name) const;
    // The first listed name that has a pair decides; messages name the whole
    // group joined by " or ".
    Result<std::string_view> first_required(Names names) const;

    // Each pair in order: an unlisted name, a blank value, a second pair of a
    // name that is not repeatable.
    Status ensure_allowed(Names allowed, Names repeatable = {}) const {
        return ensure_allowed_names({allowed.begin(), allowed.size()}, {repeatable.begin(), repeatable.size()});
    }
    Status ensure_allowed_names(std::span<const std::string_view> allowed,
                                std::span<const std::string_view> repeatable) const {
        return view().allowed(allowed, {.blanks = false, .repeats = false, .repeatable = repeatable});
    }
    // "specify at most one of {}" / "specify exactly one of {}", the names
    // joined by " or ".
    Status ensure_at_most_one(Names names) const;
    Status ensure_exactly_one(Names names) const;
    Status ensure_time_order(std::string_view start, std::string_view end) const { return view().time_order(start, end); }

    // The "body" (else "order") pair parsed as JSON; none when neither is
    // given. "specify at most one of body or order", "invalid JSON body: {}".
    Result<std::optional<json::Value>> body_optional() const;
    // The same; "missing required parameter: body or order JSON" without one.
    Result<json::Value> body_required() const;

private:
    Params pairs_;
};

namespace params {

// The names joined by " or ".
std::string or_list(Names names);
std::string or_list(std::span<const std::string_view> names);

// The value as an object, else "Extended {} must be a JSON object".
Result<const json::Object*> body_object(const json::Value& value, std::string_view label);
// The first key that is not listed: "unsupported Extended JSON field: {}".
Status object_allowed(const json::Object& object, Names allowed);
// Present, not null and not a blank string.
Result<const json::Value*> object_required(const json::Object& object, std::string_view key);
// object_required, then an object, else the `not_object` message.
Result<const json::Object*> required_object(const json::Object& object, std::string_view key,
                                            std::string_view not_object);
// A non-blank string, untrimmed; absent gives none unless required.
Result<std::optional<std::string_view>> json_string(const json::Object& object, std::string_view key, bool required);
Result<std::string_view> json_string(const json::Object& object, std::string_view key);
// A whole JSON number within 64 unsigned bits, or a string of digits with an
// optional "+"; absent gives none unless required.
Result<std::optional<std::uint64_t>> json_u64(const json::Object& object, std::string_view key, bool required);
Result<std::uint64_t> json_u64(const json::Object& object, std::string_view key);
// A JSON boolean; absent gives none.
Result<std::optional<bool>> json_bool(const json::Object& object, std::string_view key);

// The decimal syntax of the trimmed text: an optional sign, digits with at
// most one point, digits after a point. "invalid Extended decimal {}: {}".
Status validate_decimal(std::string_view label, std::string_view text);
// validate_decimal, then the untrimmed text read as a double must be finite
// and above zero ("Extended parameter {} must be greater than zero") or not
// negative ("Extended parameter {} must not be negative").
Status validate_positive_decimal(std::string_view label, std::string_view text);
Status validate_non_negative_decimal(std::string_view label, std::string_view text);

// The base path without trailing "/", then "/", then the id as given.
std::string path_with_id(std::string_view base, std::string_view id);

}  // namespace params
}  // namespace vorn::exchanges::extended
