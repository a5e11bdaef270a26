#pragma once
// Reading and checking the parameters of a named Aster operation: an ordered
// list of (name, value) texts in which a name may repeat. A name's value is
// that of its first pair. Every refusal is a message naming the parameter;
// nothing here changes a value.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "json/value.hpp"
#include "kit/params.hpp"

namespace vorn::exchanges::aster::params {

using Names = std::initializer_list<std::string_view>;
using NameSpan = std::span<const std::string_view>;

inline constexpr std::uint64_t kMax = UINT64_MAX;

// Aster's texts for the kit's parameter view.
inline constexpr exchange::ParamTexts kParamTexts{
    .unknown = "unsupported Aster parameter: {}",
    .duplicate = "duplicate Aster parameter: {}",
    .blank = "Aster parameter {} must not be empty",
    .one_of = "invalid Aster {}: {}; expected one of {}",
    .range = "Aster parameter {} must be between {} and {}",
    .invalid = "Aster: {}",
};

// The kit's view with Aster's texts; `u64` says "invalid integer parameter
// {}: {}".
class AsterParams : public exchange::ParamView {
public:
    explicit AsterParams(const Params& pairs) noexcept : ParamView(pairs, kParamTexts) {}

    // Present and not blank; the value as given.
    Result<std::string_view> required(std::string_view name) const {
        return ParamView::required(name, exchange::Blank::refused);
    }
    // The first of the names that is present (not blank); the messages name them all.
    Result<std::string_view> required_any(NameSpan names) const;
    Result<std::string_view> required_any(Names names) const { return required_any(span(names)); }
    Result<json::Value> json_required(std::string_view name) const {
        return ParamView::json_required(name, exchange::Blank::refused);
    }

    Status optional_bool(std::string_view name) const;
    Status optional_decimal(std::string_view name) const;
    Status optional_non_negative_decimal(std::string_view name) const;
    Status optional_decimal_range(std::string_view name, double min, double max) const;
    Status required_positive_decimal(std::string_view name) const;
    Status optional_u64_range(std::string_view name, std::uint64_t min, std::uint64_t max) const {
        return u64_range(name, min, max);
    }
    Status required_u64_range(std::string_view name, std::uint64_t min, std::uint64_t max) const;
    Status optional_one_of(std::string_view name, NameSpan allowed) const { return one_of(name, allowed); }
    Status optional_one_of(std::string_view name, Names allowed) const { return optional_one_of(name, span(allowed)); }
    Status required_one_of(std::string_view name, NameSpan allowed) const;
    Status required_one_of(std::string_view name, Names allowed) const { return required_one_of(name, span(allowed)); }

    // Each pair in order: a listed name, a value that is not blank, and (unless
    // repeatable) a name not seen before.
    Status ensure_allowed(NameSpan allowed, NameSpan repeatable = {}) const {
        return ParamView::allowed(allowed, {.blanks = false, .repeats = false, .repeatable = repeatable});
    }
    Status ensure_allowed(Names allowed) const { return ensure_allowed(span(allowed)); }
    Status ensure_absent_with(std::string_view name, Names others) const;
    Status ensure_at_most_one(Names names) const;
    Status ensure_exactly_one(Names names) const;
    Status ensure_time_order(std::string_view first, std::string_view second) const;
    Status ensure_max_time_span(std::string_view first, std::string_view second, std::uint64_t max_ms) const;

    // One pair per member of a JSON object: strings as they are, booleans as
    // "true"/"false", numbers as written; anything else is refused.
    static Result<Params> from_json_object(const json::Object& object);

    static NameSpan span(Names names) noexcept { return NameSpan(names.begin(), names.size()); }
};

// Digits with at most one point and an optional sign, surrounding white space allowed.
Status validate_decimal(std::string_view name, std::string_view value);
// Only whether a reading succeeded.
template <class T>
Status status_of(const Result<T>& r) {
    if (!r) return std::unexpected(r.error());
    return {};
}

// "Aster: {message}".
VornError invalid(std::string_view message);
// A JSON string's text; any other value's compact JSON.
std::string json_value_string(const json::Value& value);
// The names joined with `sep`.
std::string join(NameSpan names, std::string_view sep);

}  // namespace vorn::exchanges::aster::params
