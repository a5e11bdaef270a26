#pragma once
// The checks every Ondo operation runs on its (name, value) pairs before it
// builds a request: allowed, required and repeated names, unsigned integers,
// booleans, value sets, time order, path segments, and the JSON body built
// either from the pairs or from one "body" parameter. Names compare exactly;
// the list is never changed. Every failure is a VornError::Message.

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "json/value.hpp"
#include "kit/params.hpp"

namespace vorn::exchanges::ondo {

// A list of names: a braced list at the call (copied, at most 16 names) or a
// vector that outlives the list.
class Names {
public:
    static constexpr std::size_t kInline = 16;

    Names(std::initializer_list<std::string_view> names) noexcept : size_(names.size()) {
        // A longer braced list is a defect of the caller; it is cut, never overrun.
        if (size_ > kInline) size_ = kInline;
        std::copy_n(names.begin(), size_, inline_.begin());
    }
    Names(const std::vector<std::string_view>& names) noexcept : vector_(names.data()), size_(names.size()) {}

    const std::string_view* begin() const noexcept { return vector_ ? vector_ : inline_.data(); }
    const std::string_view* end() const noexcept { return begin() + size_; }
    bool empty() const noexcept { return size_ == 0; }

private:
    std::array<std::string_view, kInline> inline_{};
    const std::string_view* vector_ = nullptr;
    std::size_t size_;
};

// Ondo's texts for the kit's parameter view.
inline constexpr exchange::ParamTexts kParamTexts{
    .unknown = "unsupported Ondo parameter: {}",
    .duplicate = "duplicate Ondo parameter: {}",
    .blank = "Ondo parameter {} must not be empty",
};

// The kit's view with Ondo's texts; `get` takes the first pair of a name.
class OndoParams : public exchange::ParamView {
public:
    explicit OndoParams(const Params& params) noexcept : ParamView(params, kParamTexts) {}

    // Copies of the pairs whose names are listed, in the caller's order.
    Params only(Names names) const { return ParamView::only(std::span(names.begin(), names.end())); }
    // The first value, untrimmed: "missing required parameter: {}", "Ondo
    // parameter {} must not be empty".
    Result<std::string_view> required(std::string_view name) const {
        return ParamView::required(name, exchange::Blank::refused);
    }
    Status ensure_required(Names names) const;
    // Per pair: "unsupported Ondo parameter: {}", then a blank value, then
    // "duplicate Ondo parameter: {}".
    Status ensure_allowed(Names allowed) const { return ensure_allowed(allowed, {}); }
    // The names of either list are allowed.
    Status ensure_allowed(Names allowed, Names more) const;
    Status optional_u64(std::string_view name) const;
    Status optional_bool(std::string_view name) const;
    Status optional_one_of(std::string_view name, Names values) const;
    // Both unsigned integers when given; "Ondo {} must not be after {}".
    Status ensure_time_order(std::string_view start, std::string_view end) const;
    // A required value of ASCII letters, digits and "-", "_", ".", ":" that
    // is not made of dots alone: "invalid Ondo path parameter {}: {}".
    Result<std::string_view> path_segment(std::string_view name) const;
    // The JSON object of a body: from one "body" parameter holding it, or
    // one member per parameter decoded by kind (boolean, uint, json, text).
    Result<json::Value> body(Names allowed, Names required, Names booleans, Names unsigned_integers,
                             Names json_names) const;
};

namespace params {

// "{base without trailing "/"}/{id}".
std::string path_with_id(std::string_view base, std::string_view id);

bool listed(Names names, std::string_view name) noexcept;
std::string joined(Names names);

}  // namespace params

namespace market {

// optional_u64 of limit, startTime and endTime, then their time order.
Status validate_pagination_and_time(const OndoParams& params);

}  // namespace market

}  // namespace vorn::exchanges::ondo
