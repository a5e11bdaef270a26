#include "exchanges/backpack/rules.hpp"

#include <cmath>

#include "encoding/encoding.hpp"
#include "error/text.hpp"
#include "kit/numbers.hpp"
#include "kit/table/request.hpp"

namespace vorn::exchanges::backpack::rules {

namespace {

std::string_view text_of(const json::Value& object, std::string_view key) {
    const json::Value* v = object.get(key);
    const std::string* s = v ? v->if_string() : nullptr;
    return s ? std::string_view(*s) : std::string_view();
}

// A value that must be standard base64 of a JSON object; sent as given.
Status check_base64_json(std::string_view name, std::string_view value) {
    auto bytes = encoding::base64_decode(value);
    if (!bytes) return fail_message(fill("invalid Backpack {} base64", name));
    auto parsed = json::parse_raw(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!parsed) return fail_message(fill("invalid Backpack {} JSON", name));
    if (!parsed->is_object()) return fail_message(fill("Backpack {} payload must be a JSON object", name));
    return {};
}

Status external_ticker(const BackpackParams& p) {
    if (p.get("source") == "External" && p.get("interval") != "1d") {
        return fail_message("Backpack External ticker data requires interval=1d");
    }
    return {};
}

Status external_kline(const BackpackParams& p) {
    auto price_type = p.get("priceType");
    if (p.get("source") == "External" && price_type && *price_type != "Last") {
        return fail_message("Backpack External K-line data requires priceType=Last");
    }
    return {};
}

Status update_account(const BackpackParams& p) {
    if (!p.has("leverageLimit") && !p.has("autoBorrowSettlements") && !p.has("autoLend") && !p.has("autoRepayBorrows")) {
        return fail_message("Backpack update_account requires at least one setting");
    }
    for (std::string_view name : {"autoBorrowSettlements", "autoLend", "autoRepayBorrows"}) {
        VORN_TRY_VOID(p.optional_bool(name));
    }
    if (auto limit = p.get("leverageLimit")) {
        auto value = exchange::parse_f64(*limit);
        if (!value || !std::isfinite(*value) || !(*value > 0.0)) {
            return fail_message(fill("invalid Backpack leverageLimit: {}", *limit));
        }
    }
    return {};
}

Status submit_rfq(const BackpackParams& p) {
    if (p.get("executionMode") == "Immediate") {
        if (!p.has("price")) return fail_message("Backpack RFQ executionMode=Immediate requires price.");
    } else if (p.has("price")) {
        return fail_message("Backpack RFQ price is supported only with executionMode=Immediate.");
    }
    if (p.has("quoteQuantity")) {
        const std::string_view symbol = p.get_any({"product_symbol", "symbol"}).value_or("");
        if (symbol.find(".US") != std::string_view::npos && symbol.ends_with("RFQ")) {
            return fail_message("Backpack stock RFQs require quantity; quoteQuantity is not supported.");
        }
    }
    return {};
}

}  // namespace

const json::Value& field_object(const Row& row, std::size_t index) {
    return row.source->get("fields")->as_array()[index];
}

std::vector<std::string_view> names_with(const Row& row, std::string_view member, std::string_view value) {
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < row.fields.size(); ++i) {
        const json::Value& field = field_object(row, i);
        const json::Value* v = field.get(member);
        if (!v) continue;
        const bool match = value.empty() ? (v->if_bool() ? v->as_bool() : true) : text_of(field, member) == value;
        if (match) out.push_back(row.fields[i].name);
    }
    return out;
}

Status validate_symbol_selector(const BackpackParams& params, bool required) {
    const bool product = params.has("product_symbol");
    const bool symbol = params.has("symbol");
    if (product && symbol) return fail_message("Backpack accepts either product_symbol or symbol, not both");
    if (product || symbol) VORN_TRY_VOID(params.required(product ? "product_symbol" : "symbol"));
    if (!product && !symbol && required) return fail(exchange::missing_parameter("product_symbol or symbol"));
    return {};
}

Status check_field(const Row& row, std::size_t index, const BackpackParams& p) {
    const json::Value& field = field_object(row, index);
    const std::string_view name = row.fields[index].name;
    if (row.fields[index].required) VORN_TRY_VOID(p.required(name));
    const std::string_view kind = row.fields[index].kind;
    const json::Value* range = field.get("range");
    if (kind == "uint") {
        const auto& r = range->as_array();
        VORN_TRY_VOID(p.optional_u64_range(name, *r[0].as_u64(), *r[1].as_u64()));
    } else if (kind == "int") {
        if (range) {
            const auto& r = range->as_array();
            VORN_TRY_VOID(p.optional_i64_range(name, *r[0].as_i64(), *r[1].as_i64()));
        } else {
            VORN_TRY_VOID(p.optional_i64(name));
        }
    } else if (kind == "bool") {
        VORN_TRY_VOID(p.optional_bool(name));
    } else if (kind == "base64json") {
        if (auto value = p.get(name)) VORN_TRY_VOID(check_base64_json(name, *value));
    }
    if (const auto& choices = row.fields[index].choices; !choices.empty()) {
        const json::Value* repeat = field.get("repeat");
        if (repeat && repeat->as_bool()) {
            VORN_TRY_VOID(p.each_one_of(name, choices));
        } else {
            VORN_TRY_VOID(p.optional_one_of(name, choices));
        }
    }
    if (auto after = text_of(field, "after"); !after.empty()) VORN_TRY_VOID(p.ensure_time_order(after, name));
    return {};
}

Status check_names(const Row& row, const BackpackParams& p) {
    VORN_TRY_VOID(p.ensure_allowed(row.accepts, names_with(row, "repeat")));
    if (auto selector = row.text("selector"); !selector.empty()) {
        VORN_TRY_VOID(validate_symbol_selector(p, selector == "required"));
    }
    return exchange::table::check_groups(row, p);
}

Status check_rule(const Row& row, const BackpackParams& p) {
    const std::string_view rule = row.text("rule");
    if (rule == "external_ticker") return external_ticker(p);
    if (rule == "external_kline") return external_kline(p);
    if (rule == "update_account") return update_account(p);
    if (rule == "submit_rfq") return submit_rfq(p);
    if (rule == "batch") return validate_batch(p);
    return {};
}

}  // namespace vorn::exchanges::backpack::rules
