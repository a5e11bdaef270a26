#include "exchanges/lighter/params.hpp"

#include <string>

#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "kit/params.hpp"

namespace vorn::exchanges::lighter {

namespace params {

Result<std::int64_t> parse_i64(std::string_view value, std::string_view name) {
    auto v = exchange::parse_i64(value);
    if (!v) return fail_message(fill("invalid integer parameter {}: {}", name, v.error()));
    return *v;
}

Result<std::uint64_t> parse_u64(std::string_view value, std::string_view name) {
    auto v = exchange::parse_u64(value);
    if (!v) return fail_message(fill("invalid integer parameter {}: {}", name, v.error()));
    return *v;
}

void insert_optional_pair(Params& pairs, std::string_view name, std::optional<std::uint64_t> value) {
    if (value) pairs.emplace_back(std::string(name), std::to_string(*value));
}

void insert_optional_pair(Params& pairs, std::string_view name, std::optional<bool> value) {
    if (value) pairs.emplace_back(std::string(name), *value ? "true" : "false");
}

VornError range_error(std::string_view name, std::string_view min, std::string_view max) {
    return VornError::message(fill("Lighter parameter {} must be between {} and {}", name, min, max));
}
VornError range_error(std::string_view name, std::int64_t min, std::int64_t max) {
    return range_error(name, std::to_string(min), std::to_string(max));
}
VornError range_error_u64(std::string_view name, std::uint64_t min, std::uint64_t max) {
    return range_error(name, std::to_string(min), std::to_string(max));
}

}  // namespace params

namespace {

Result<bool> read_bool(std::string_view value, std::string_view name) {
    if (value == "1" || value == "true" || value == "True") return true;
    if (value == "0" || value == "false" || value == "False") return false;
    return fail_message(fill("invalid boolean parameter: {}", name));
}

}  // namespace

Result<std::optional<std::int64_t>> LighterParams::optional_i64(std::string_view name) const {
    auto v = get(name);
    if (!v) return std::optional<std::int64_t>();
    VORN_TRY(n, params::parse_i64(*v, name));
    return std::optional<std::int64_t>(n);
}

Result<std::optional<std::uint64_t>> LighterParams::optional_u64(std::string_view name) const {
    auto v = get(name);
    if (!v) return std::optional<std::uint64_t>();
    VORN_TRY(n, params::parse_u64(*v, name));
    return std::optional<std::uint64_t>(n);
}

Result<std::int64_t> LighterParams::required_i64(std::string_view name) const {
    VORN_TRY(v, required(name));
    return params::parse_i64(v, name);
}

Result<std::uint64_t> LighterParams::required_u64(std::string_view name) const {
    VORN_TRY(v, required(name));
    return params::parse_u64(v, name);
}

Result<std::optional<std::uint64_t>> LighterParams::optional_u64_range(std::string_view name, std::uint64_t min,
                                                                       std::uint64_t max) const {
    VORN_TRY(v, optional_u64(name));
    if (v && (*v < min || *v > max)) return fail(params::range_error_u64(name, min, max));
    return v;
}

Result<std::uint64_t> LighterParams::required_u64_range(std::string_view name, std::uint64_t min,
                                                        std::uint64_t max) const {
    VORN_TRY(v, required_u64(name));
    if (v < min || v > max) return fail(params::range_error_u64(name, min, max));
    return v;
}

Result<std::optional<bool>> LighterParams::optional_bool(std::string_view name) const {
    auto v = get(name);
    if (!v) return std::optional<bool>();
    VORN_TRY(b, read_bool(*v, name));
    return std::optional<bool>(b);
}

Result<bool> LighterParams::required_bool(std::string_view name) const {
    VORN_TRY(v, required(name));
    return read_bool(v, name);
}

Result<std::string_view> LighterParams::required_one_of(std::string_view name, Names allowed) const {
    VORN_TRY(v, required(name));
    VORN_TRY_VOID(one_of(name, allowed));
    return v;
}

Result<std::optional<std::string_view>> LighterParams::optional_one_of(std::string_view name, Names allowed) const {
    if (!has(name)) return std::optional<std::string_view>();
    VORN_TRY(v, required_one_of(name, allowed));
    return std::optional<std::string_view>(v);
}

Status LighterParams::ensure_time_order(std::string_view start, std::string_view end) const {
    std::optional<std::uint64_t> s, e;
    if (auto v = get(start)) {
        VORN_TRY(n, params::parse_u64(*v, start));
        s = n;
    }
    if (auto v = get(end)) {
        VORN_TRY(n, params::parse_u64(*v, end));
        e = n;
    }
    if (s && e && *s > *e) return fail_message(fill("Lighter {} must not be greater than {}", start, end));
    return {};
}

}  // namespace vorn::exchanges::lighter
