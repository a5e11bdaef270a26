#include "kit/params.hpp"

#include <algorithm>

#include "decimal/decimal.hpp"
#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "text/text.hpp"

namespace vorn::exchange {

namespace {

bool listed(std::span<const std::string_view> names, std::string_view name) noexcept {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

VornError missing_parameter(std::string_view name) { return VornError::message(fill(kMissingParameter, name)); }

VornError invalid(const ParamTexts& texts, std::string_view message) {
    return VornError::message(fill(texts.invalid, message));
}

VornError ParamView::error(std::string_view pattern, std::initializer_list<std::string_view> args) const {
    return VornError::message(fill(pattern, args));
}

std::optional<std::string_view> ParamView::get(std::string_view name) const noexcept {
    for (const auto& [k, v] : *pairs_) {
        if (k == name) return std::string_view(v);
    }
    return std::nullopt;
}

std::vector<std::string_view> ParamView::values(std::string_view name) const {
    std::vector<std::string_view> out;
    for (const auto& [k, v] : *pairs_) {
        if (k == name) out.emplace_back(v);
    }
    return out;
}

Result<std::string_view> ParamView::required(std::string_view name, Blank blank) const {
    auto v = get(name);
    if (!v || (blank == Blank::absent && text::blank(*v))) return fail(error(texts_->missing, {name}));
    if (blank == Blank::refused && text::blank(*v)) return fail(error(texts_->blank, {name}));
    return *v;
}

Result<std::string_view> ParamView::required_text(std::string_view name) const {
    VORN_TRY(value, required(name));
    const auto trimmed = text::trim(value);
    if (trimmed.empty()) return fail(error(texts_->blank, {name}));
    return trimmed;
}

Result<std::optional<std::string_view>> ParamView::optional_text(std::string_view name) const {
    auto value = get(name);
    if (!value) return std::optional<std::string_view>{};
    const auto trimmed = text::trim(*value);
    if (trimmed.empty()) return fail(error(texts_->blank, {name}));
    return std::optional<std::string_view>(trimmed);
}

Params ParamView::without(std::span<const std::string_view> names) const {
    Params out;
    out.reserve(pairs_->size());
    for (const auto& p : *pairs_) {
        if (!listed(names, p.first)) out.push_back(p);
    }
    return out;
}

Params ParamView::only(std::span<const std::string_view> names) const {
    Params out;
    for (const auto& p : *pairs_) {
        if (listed(names, p.first)) out.push_back(p);
    }
    return out;
}

Status ParamView::allowed(std::span<const std::string_view> names, PairRules rules) const {
    return allowed_if([&](std::string_view name) { return listed(names, name); }, rules);
}

Status ParamView::pair_rules(std::size_t i, const PairRules& rules) const {
    const auto& [name, value] = (*pairs_)[i];
    if (!rules.blanks && text::blank(value)) return fail(error(texts_->blank, {name}));
    if (rules.repeats || listed(rules.repeatable, name)) return {};
    for (std::size_t j = 0; j < i; ++j) {
        if ((*pairs_)[j].first == name) return fail(error(texts_->duplicate, {name}));
    }
    return {};
}

Status ParamView::no_duplicates() const {
    const auto& list = *pairs_;
    for (std::size_t i = 1; i < list.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (list[j].first == list[i].first) return fail(error(texts_->duplicate, {list[i].first}));
        }
    }
    return {};
}

Status ParamView::no_blanks() const {
    for (const auto& [k, v] : *pairs_) {
        if (text::blank(v)) return fail(error(texts_->blank, {k}));
    }
    return {};
}

Result<std::optional<std::uint64_t>> ParamView::u64(std::string_view name) const {
    auto value = get(name);
    if (!value) return std::optional<std::uint64_t>{};
    auto n = parse_u64(*value);
    if (!n) return fail(error(texts_->integer, {name, n.error()}));
    return std::optional<std::uint64_t>(*n);
}

Result<std::optional<std::int64_t>> ParamView::i64(std::string_view name) const {
    auto value = get(name);
    if (!value) return std::optional<std::int64_t>{};
    auto n = parse_i64(*value);
    if (!n) return fail(error(texts_->integer, {name, n.error()}));
    return std::optional<std::int64_t>(*n);
}

Result<std::optional<std::uint64_t>> ParamView::non_negative(std::string_view name) const {
    VORN_TRY(n, i64(name));
    if (!n) return std::optional<std::uint64_t>{};
    if (*n < 0) return fail(error(texts_->negative, {name}));
    return std::optional<std::uint64_t>(static_cast<std::uint64_t>(*n));
}

Result<std::optional<bool>> ParamView::boolean(std::string_view name) const {
    auto value = get(name);
    if (!value) return std::optional<bool>{};
    if (*value == "true") return std::optional<bool>(true);
    if (*value == "false") return std::optional<bool>(false);
    return fail(error(texts_->boolean, {name, *value}));
}

Result<std::optional<std::string_view>> ParamView::positive_decimal(std::string_view name) const {
    auto value = get(name);
    if (!value) return std::optional<std::string_view>{};
    if (!decimal::is_positive_plain_decimal(*value)) return fail(error(texts_->decimal, {name, *value}));
    return value;
}

Result<json::Value> ParamView::json_of(std::string_view name, std::string_view value) const {
    auto parsed = json::parse_raw(value);
    if (!parsed) return fail(error(texts_->json, {name, parsed.error()}));
    return std::move(*parsed);
}

Result<std::optional<json::Value>> ParamView::json(std::string_view name) const {
    auto value = get(name);
    if (!value) return std::optional<json::Value>{};
    VORN_TRY(parsed, json_of(name, *value));
    return std::optional<json::Value>(std::move(parsed));
}

Result<json::Value> ParamView::json_required(std::string_view name, Blank blank) const {
    VORN_TRY(value, required(name, blank));
    return json_of(name, value);
}

namespace {

std::string joined_choices(std::span<const std::string_view> choices) {
    std::string joined;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (i) joined += ", ";
        joined += choices[i];
    }
    return joined;
}

}  // namespace

Status ParamView::one_of(std::string_view name, std::span<const std::string_view> choices) const {
    auto value = get(name);
    if (!value || listed(choices, *value)) return {};
    return fail(error(texts_->one_of, {name, *value, joined_choices(choices)}));
}

Status ParamView::each_one_of(std::string_view name, std::span<const std::string_view> choices) const {
    for (const auto& [k, v] : *pairs_) {
        if (k == name && !listed(choices, v)) return fail(error(texts_->one_of, {name, v, joined_choices(choices)}));
    }
    return {};
}

Status ParamView::u64_range(std::string_view name, std::uint64_t min, std::uint64_t max) const {
    VORN_TRY(n, u64(name));
    if (n && (*n < min || *n > max)) {
        return fail(error(texts_->range, {name, std::to_string(min), std::to_string(max)}));
    }
    return {};
}

Status ParamView::time_order(std::string_view start, std::string_view end) const {
    VORN_TRY(from, u64(start));
    VORN_TRY(to, u64(end));
    if (from && to && *from > *to) return fail(error(texts_->order, {start, end}));
    return {};
}

void push_optional(Params& pairs, std::string_view name, std::optional<std::string_view> value) {
    if (value) pairs.emplace_back(std::string(name), std::string(*value));
}

void push_optional(Params& pairs, std::string_view name, const std::optional<std::string>& value) {
    if (value) pairs.emplace_back(std::string(name), *value);
}

void push_optional(Params& pairs, std::string_view name, std::optional<std::uint64_t> value) {
    if (value) pairs.emplace_back(std::string(name), std::to_string(*value));
}

std::optional<std::string> take_param(Params& pairs, std::string_view name) {
    auto it = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == name; });
    if (it == pairs.end()) return std::nullopt;
    std::string value = std::move(it->second);
    pairs.erase(it);
    return value;
}

}  // namespace vorn::exchange
