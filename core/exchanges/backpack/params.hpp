#pragma once
// The parameters of one Backpack operation: (name, value) texts in the
// caller's order, read and checked with the exchange's message texts over
// the kit's parameter view, and the builders of JSON bodies and signing
// groups. A look-up takes the first pair of a name; values are never trimmed
// or altered by a look-up.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "kit/params.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::backpack {

using exchange::Names;
using NameList = std::span<const std::string_view>;

// A request's signing groups: one list of pairs per signed object.
using Groups = std::vector<Params>;

inline constexpr exchange::ParamTexts kParamTexts{
    .unknown = "unsupported Backpack parameter: {}",
    .duplicate = "duplicate Backpack parameter: {}",
    .blank = "Backpack parameter {} must not be empty",
    .missing = exchange::kMissingParameter,
    .integer = "invalid Backpack {}: {}",
    .negative = "Backpack parameter {} must not be negative",
    .boolean = "invalid Backpack boolean {}: {}",
    .decimal = "invalid Backpack {}: {}",
    .json = "invalid JSON parameter {}: {}",
    .one_of = "invalid Backpack {}: {}; expected one of {}",
    .range = "Backpack parameter {} must be between {} and {}",
    .order = "Backpack {} must not be after {}",
    .invalid = "Backpack: {}",
};

class BackpackParams : public exchange::ParamView {
public:
    explicit BackpackParams(const Params& pairs) noexcept : ParamView(pairs, kParamTexts) {}

    // The first name of the list that occurs at all gives its first value.
    std::optional<std::string_view> get_any(NameList names) const noexcept;
    std::optional<std::string_view> get_any(Names names) const noexcept {
        return get_any(NameList(names.begin(), names.size()));
    }
    // "1", "true", "True" and "0", "false", "False"; none for any other text.
    std::optional<bool> flag(std::string_view name) const noexcept;

    // The value as given: "missing required parameter: {}" when absent,
    // "Backpack parameter {} must not be empty" when blank.
    Result<std::string_view> required(std::string_view name) const {
        return ParamView::required(name, exchange::Blank::refused);
    }
    // As get_any (an empty value counts); none present: "missing required
    // parameter: {}" with the names joined by " or ".
    Result<std::string_view> required_any(Names names) const;
    // required, then parsed as JSON ("invalid JSON parameter {}: {}").
    Result<json::Value> json_required(std::string_view name) const {
        return ParamView::json_required(name, exchange::Blank::refused);
    }

    // Every pair in order: a name not allowed, then a blank value, then a
    // repeat of a name that may not repeat.
    Status ensure_allowed(NameList allowed, NameList repeatable = {}) const {
        return ParamView::allowed(allowed, {.blanks = false, .repeats = false, .repeatable = repeatable});
    }
    Status ensure_allowed(Names allowed, Names repeatable = {}) const {
        return ensure_allowed(NameList(allowed.begin(), allowed.size()),
                              NameList(repeatable.begin(), repeatable.size()));
    }
    // Exactly one of the names occurs: "specify exactly one of {}".
    Status ensure_exactly_one(NameList names) const;
    Status ensure_exactly_one(Names names) const { return ensure_exactly_one(NameList(names.begin(), names.size())); }
    // The name's first pair (every pair: the view's each_one_of).
    Status optional_one_of(std::string_view name, NameList allowed) const { return one_of(name, allowed); }
    Status optional_one_of(std::string_view name, Names allowed) const { return one_of(name, allowed); }
    // One of the six boolean texts: "invalid Backpack boolean {}: {}".
    Status optional_bool(std::string_view name) const;
    // A signed 64-bit integer ("invalid Backpack {}: {}"), within the range.
    Status optional_i64(std::string_view name) const;
    Status optional_i64_range(std::string_view name, std::int64_t min, std::int64_t max) const;
    Status optional_u64_range(std::string_view name, std::uint64_t min, std::uint64_t max) const {
        return u64_range(name, min, max);
    }
    // Both as signed integers; the end must not come before the start.
    Status ensure_time_order(std::string_view start, std::string_view end) const;

    // A JSON object of the given names, each by its first value: strings,
    // then integers (a number when the text is a signed 64-bit integer, else
    // the text), then booleans (one of the six texts; any other is left out).
    json::Value body(NameList strings, NameList integers, NameList booleans) const;

    // The members of one JSON object as pairs: a string as it is, a boolean
    // "true"/"false", a number its text; anything else fails with "Backpack
    // batch order field {} must be a scalar".
    static Result<Params> from_json_object(const json::Object& object);
};

namespace params {

// "Backpack: {}"
VornError invalid(std::string_view message);

void insert_optional_string(json::Value& object, std::string_view key, std::optional<std::string_view> value);
void insert_required_string(json::Value& object, std::string_view key, std::string_view value);
// A number when the text is a signed 64-bit integer, else the text.
void insert_optional_integer(json::Value& object, std::string_view key, std::optional<std::string_view> value);

// The pairs an object signs: its members in order, nulls left out; strings
// as they are, booleans "true"/"false", numbers their text, arrays and
// objects their compact JSON.
Params signature_pairs_from_value(const json::Object& object);
// The groups of a JSON body: one per element of an array (an element that is
// no object gives an empty group), one for an object, none otherwise.
Groups signature_payload_from_value(const json::Value& value);

}  // namespace params
}  // namespace vorn::exchanges::backpack
