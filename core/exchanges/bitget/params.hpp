#pragma once
// Reading a Bitget operation's parameters: the caller's (name, value) pairs
// in order, where a look-up takes the first pair of a name (compared byte for
// byte) and a present empty value counts as given. Also the pieces the Bitget
// families build their queries and bodies with, and the symbol fallback used
// without a product table.
//
// Name lists of the hand-written families are written as one text of names
// separated by single spaces ("coin fromType toType"); the readers below
// take that form as well as spans of names.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "kit/params.hpp"
#include "json/value.hpp"

namespace vorn::exchanges::bitget {

// Bitget's texts for the kit's parameter view.
inline constexpr exchange::ParamTexts kParamTexts{
    .unknown = "unsupported parameter: {}",
    .duplicate = "duplicate Bitget parameter: {}",
    .missing = exchange::kMissingParameter,
    .json = "invalid JSON parameter {}: {}",
    .invalid = "Bitget: {}",
};

// The names of a list separated by single spaces (or by `separator`), one
// after another, without copies.
class NameList {
public:
    constexpr explicit NameList(std::string_view names, char separator = ' ') noexcept
        : names_(names), separator_(separator) {}

    class iterator {
    public:
        iterator(std::string_view rest, char separator) noexcept : rest_(rest), separator_(separator) { next(); }
        std::string_view operator*() const noexcept { return current_; }
        iterator& operator++() noexcept {
            next();
            return *this;
        }
        bool operator==(const iterator& o) const noexcept { return done_ == o.done_ && (done_ || rest_ == o.rest_); }

    private:
        void next() noexcept {
            while (!rest_.empty() && rest_.front() == separator_) rest_.remove_prefix(1);
            if (rest_.empty()) {
                done_ = true;
                return;
            }
            const std::size_t end = rest_.find(separator_);
            current_ = rest_.substr(0, end);
            rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end);
        }
        std::string_view rest_;
        std::string_view current_;
        char separator_;
        bool done_ = false;
    };

    iterator begin() const noexcept { return iterator(names_, separator_); }
    iterator end() const noexcept { return iterator(std::string_view(), separator_); }
    bool contains(std::string_view name) const noexcept;
    bool empty() const noexcept { return begin() == end(); }

private:
    std::string_view names_;
    char separator_;
};

// The kit's view with Bitget's texts: `required` (an empty value counts as
// given) says "missing required parameter: {}", `json_required` also
// "invalid JSON parameter {}: {}".
class BitgetParams : public exchange::ParamView {
public:
    explicit BitgetParams(const Params& pairs) noexcept : ParamView(pairs, kParamTexts) {}

    // None when absent; else as json_required.
    Result<std::optional<json::Value>> json_optional(std::string_view name) const { return json(name); }
    // Every pair's name must be listed (or be product_symbol when
    // `product_symbol` is set), else "unsupported parameter: {}" naming the
    // first pair that is not.
    Status ensure_allowed(std::span<const std::string_view> allowed, bool product_symbol) const;
    Status ensure_allowed(NameList allowed, bool product_symbol) const;
    // An object of the listed names that are given, in list order, each the
    // JSON string of its first value.
    json::Value body(std::span<const std::string_view> names) const;
    json::Value body(NameList names) const;
    // Copies of the pairs whose names are listed, in the caller's order,
    // repeats kept.
    using ParamView::only;
    Params only(NameList names) const;
};

namespace params {

// The value of the first pair of `name`, as the kit's view reads it.
inline std::optional<std::string_view> first(const Params& params, std::string_view name) noexcept {
    return exchange::ParamView(params, kParamTexts).get(name);
}
// "Bitget: {}".
VornError schema_invalid(std::string_view message);
// The untrimmed value of the first pair when it is not blank, else
// "Bitget: {} is required".
Result<std::string_view> schema_required(const Params& params, std::string_view name);
// The value of the first pair when it is not empty, else "{} is required".
Result<std::string_view> nonempty(const Params& params, std::string_view name);
// Any listed name given (any value), else "Specify {}." with the names
// joined by " or ".
Status require_one_identifier(const Params& params, NameList names);
// The message as it is.
VornError invalid(std::string_view message);
void insert_optional_value(json::Object& object, std::string_view name, std::optional<json::Value> value);
void insert_optional_string(json::Object& object, std::string_view name, std::optional<std::string_view> value);
// The Bitget symbol of a product symbol without a product table: with two or
// more "-", the first part followed by the second (BTC-USDT-SWAP gives
// BTCUSDT); otherwise the text unchanged.
std::string exchange_symbol_fallback(std::string_view symbol);

}  // namespace params
}  // namespace vorn::exchanges::bitget
