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
    std::string_view invalid = "{}";  // an operation's own message, in the exchange's form
};

inline constexpr ParamTexts kDefaultParamTexts{};

using Names = std::initializer_list<std::string_view>;

// How a required reading takes a blank value (empty, or Unicode white space
// only): as given, refused (`blank`), or as if absent (`missing`).
enum class Blank : std::uint8_t { passes, refused, absent };

// What `ParamView::allowed` refuses besides a name that is not listed
// (`unknown`). Pairs are checked one by one in the caller's order, each in
// this order, and the first offending pair decides: its name; then its value
// when blanks do not pass (`blank`); then, when repeats do not pass, a name
// an earlier pair has that `repeatable` does not list (`duplicate`).
struct PairRules {
    bool blanks = true;
    bool repeats = true;
    std::span<const std::string_view> repeatable = {};
};

// The exchange's form of an operation's own message (`ParamTexts::invalid`).
VornError invalid(const ParamTexts& texts, std::string_view message);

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
    // The value as given, never trimmed, else `missing`; a blank value as
    // `blank` says.
    Result<std::string_view> required(std::string_view name, Blank blank = Blank::passes) const;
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
    Status allowed(std::span<const std::string_view> names, PairRules rules = {}) const;  // see PairRules
    Status allowed(Names names, PairRules rules = {}) const {
        return allowed(std::span(names.begin(), names.size()), rules);
    }
    // The same with `accepts(name)` telling the listed names.
    template <class Accepts>
    Status allowed_if(Accepts&& accepts, PairRules rules = {}) const;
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
    // The value of `required` read as one JSON text, else `json`.
    Result<json::Value> json_required(std::string_view name, Blank blank = Blank::passes) const;

    // Value checks; absent names pass.
    Status one_of(std::string_view name, std::span<const std::string_view> choices) const;  // `one_of`
    Status one_of(std::string_view name, Names choices) const {
        return one_of(name, std::span(choices.begin(), choices.size()));
    }
    // The same for every value of a repeatable name, in the caller's order.
    Status each_one_of(std::string_view name, std::span<const std::string_view> choices) const;  // `one_of`
    Status each_one_of(std::string_view name, Names choices) const {
        return each_one_of(name, std::span(choices.begin(), choices.size()));
    }
    Status u64_range(std::string_view name, std::uint64_t min, std::uint64_t max) const;  // `integer`, `range`
    // Both given as integers: start must not exceed end (`order`).
    Status time_order(std::string_view start, std::string_view end) const;

    // The message of a pattern filled with these arguments.
    VornError error(std::string_view pattern, std::initializer_list<std::string_view> args) const;
    // An operation's own message in the exchange's form (`invalid`).
    VornError invalid(std::string_view message) const { return exchange::invalid(*texts_, message); }

private:
    // The checks of `rules` on the i-th pair, whose name is listed.
    Status pair_rules(std::size_t i, const PairRules& rules) const;
    // The value read as one JSON text, else `json`.
    Result<json::Value> json_of(std::string_view name, std::string_view value) const;

    const Params* pairs_;
    const ParamTexts* texts_;
};

template <class Accepts>
Status ParamView::allowed_if(Accepts&& accepts, PairRules rules) const {
    const bool more = !rules.blanks || !rules.repeats;
    for (std::size_t i = 0; i < pairs_->size(); ++i) {
        const std::string_view name = (*pairs_)[i].first;
        if (!accepts(name)) return fail(error(texts_->unknown, {name}));
        if (more) VORN_TRY_VOID(pair_rules(i, rules));
    }
    return {};
}

// Appends (name, value) when a value is given (an empty one too).
void push_optional(Params& pairs, std::string_view name, std::optional<std::string_view> value);
void push_optional(Params& pairs, std::string_view name, const std::optional<std::string>& value);
void push_optional(Params& pairs, std::string_view name, std::optional<std::uint64_t> value);
// Removes the first pair of the name and returns its value.
std::optional<std::string> take_param(Params& pairs, std::string_view name);

}  // namespace vorn::exchange
