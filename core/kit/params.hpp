#pragma once
// Reading and checking an operation's parameters: an ordered list of
// (name, value) texts in which a name may repeat. Single-value readers take
// the first pair of a name, compared byte for byte; a pair with an empty
// value still counts as given.
//
// The messages are the exchange's own: each exchange keeps one ParamTexts
// whose patterns fill their "{}" marks in the order documented per member.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "json/value.hpp"

namespace vorn::exchange {

// "missing required parameter: {}", the one text every exchange shares.
inline constexpr std::string_view kMissingParameter = "missing required parameter: {}";
VornError missing_parameter(std::string_view name);

struct ParamTexts {
    std::string_view unknown = "unsupported parameter: {}";     // name
    std::string_view duplicate = "duplicate parameter: {}";     // name
    std::string_view blank = "parameter {} must not be empty";  // name
    std::string_view missing = kMissingParameter;               // name
    std::string_view integer = "invalid integer parameter {}: {}";  // name, reader's reason
    std::string_view negative = "parameter {} must not be negative";  // name
    std::string_view boolean = "invalid boolean parameter {}: {}";    // name, value
    std::string_view decimal = "invalid decimal parameter {}: {}";    // name, value
    std::string_view json = "invalid JSON parameter {}: {}";          // name, reader's reason
    std::string_view one_of = "invalid {}: {}; expected one of {}";   // name, value, choices joined by ", "
    std::string_view range = "parameter {} must be between {} and {}";  // name, min, max
    std::string_view order = "{} must not be after {}";                 // start name, end name
};

inline constexpr ParamTexts kDefaultParamTexts{};

using Names = std::initializer_list<std::string_view>;

class ParamView {
public:
    explicit ParamView(const Params& pairs, const ParamTexts& texts = kDefaultParamTexts) noexcept
        : pairs_(&pairs), texts_(&texts) {}

    const Params& pairs() const noexcept { return *pairs_; }
    const ParamTexts& texts() const noexcept { return *texts_; }

    std::optional<std::string_view> get(std::string_view name) const noexcept;
    bool has(std::string_view name) const noexcept { return get(name).has_value(); }
    // Every value of the name, in list order.
    std::vector<std::string_view> values(std::string_view name) const;
    // The value (possibly empty), else `missing`.
    Result<std::string_view> required(std::string_view name) const;
    // The value trimmed of Unicode white space: `missing` when absent, `blank`
    // when nothing is left.
    Result<std::string_view> required_text(std::string_view name) const;
    // Absent: none; blank: `blank`; else the trimmed value.
    Result<std::optional<std::string_view>> optional_text(std::string_view name) const;

    // The caller's pairs whose names are not (or are) listed, in the caller's order.
    Params without(std::span<const std::string_view> names) const;
    Params without(Names names) const { return without(std::span(names.begin(), names.size())); }
    Params only(std::span<const std::string_view> names) const;
    Params only(Names names) const { return only(std::span(names.begin(), names.size())); }

    // Whole-list checks; each reports the first offending pair.
    Status allowed(std::span<const std::string_view> names) const;  // `unknown`
    Status allowed(Names names) const { return allowed(std::span(names.begin(), names.size())); }
    Status no_duplicates() const;                                    // `duplicate`
    Status no_blanks() const;                                        // `blank`

    // Typed readers: none when absent.
    Result<std::optional<std::uint64_t>> u64(std::string_view name) const;  // `integer`
    Result<std::optional<std::int64_t>> i64(std::string_view name) const;   // `integer`
    // A signed reading that refuses values below zero with `negative`.
    Result<std::optional<std::uint64_t>> non_negative(std::string_view name) const;
    // Exactly "true" or "false", else `boolean`.
    Result<std::optional<bool>> boolean(std::string_view name) const;
    // A positive plain decimal (digits with an optional fraction), else `decimal`.
    Result<std::optional<std::string_view>> positive_decimal(std::string_view name) const;
    // Any JSON text, else `json`.
    Result<std::optional<json::Value>> json(std::string_view name) const;

    // Value checks; absent names pass.
    Status one_of(std::string_view name, std::span<const std::string_view> choices) const;  // `one_of`
    Status one_of(std::string_view name, Names choices) const {
        return one_of(name, std::span(choices.begin(), choices.size()));
    }
    Status u64_range(std::string_view name, std::uint64_t min, std::uint64_t max) const;  // `integer`, `range`
    // Both given as integers: start must not exceed end (`order`).
    Status time_order(std::string_view start, std::string_view end) const;

    // The message of a pattern filled with these arguments.
    VornError error(std::string_view pattern, std::initializer_list<std::string_view> args) const;

private:
    const Params* pairs_;
    const ParamTexts* texts_;
};

// Appends (name, value) when a value is given.
void push_optional(Params& pairs, std::string_view name, std::optional<std::string_view> value);
void push_optional(Params& pairs, std::string_view name, const std::optional<std::string>& value);
void push_optional(Params& pairs, std::string_view name, std::optional<std::uint64_t> value);

}  // namespace vorn::exchange
