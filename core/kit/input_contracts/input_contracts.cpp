#include "kit/input_contracts/input_contracts.hpp"

#include <re2/re2.h>

#include <memory>
#include <optional>
#include <unordered_map>

#include "decimal/decimal.hpp"
#include "kit/schema/defect.hpp"
#include "text/text.hpp"

extern "C" const char vorn_input_contracts_catalog[];
extern "C" const char vorn_input_contracts_catalog_end[];

namespace vorn::exchanges::input_contracts {
namespace {

using json::Value;

const Value kNull;

// Operation name -> contract, per exchange. The views point into the parsed
// catalogue, which lives as long as the process.
using OperationIndex = std::unordered_map<std::string_view, const Value*>;
using ExchangeIndex = std::unordered_map<std::string_view, OperationIndex>;

struct Catalog {
    Value root;
    ExchangeIndex rest;
    ExchangeIndex websocket;
};

void index_section(const Value& root, std::string_view section, ExchangeIndex& out) {
    const auto* exchanges = root.get(section) ? root.get(section)->if_object() : nullptr;
    if (!exchanges) return;
    for (std::size_t i = 0; i < exchanges->size(); ++i) {
        auto& operations = out[exchanges->key(i)];
        if (const auto* ops = exchanges->value(i).if_object()) {
            for (std::size_t j = 0; j < ops->size(); ++j) operations.emplace(ops->key(j), &ops->value(j));
        }
    }
}

// The embedded text is {"shared": {...}, "exchanges": {name: {"rest": ...,
// "websocket": ...}}}, one member per file under contracts/ (EMBED.cmake). It
// is rebuilt here into the catalogue's own shape: "version" and "definitions"
// from the shared file, then "exchanges" and "websocket" keyed by exchange.
Value assemble(Value embedded) {
    auto* top = embedded.if_object();
    Value* shared = top ? top->find("shared") : nullptr;
    Value* files = top ? top->find("exchanges") : nullptr;
    if (!shared || !shared->is_object() || !files || !files->is_object()) {
        schema::detail::build_defect("input contracts", "shared.json or contracts/ is not a JSON object");
    }
    json::Object rest;
    json::Object websocket;
    json::Object& by_exchange = files->as_object();
    for (std::size_t i = 0; i < by_exchange.size(); ++i) {
        const std::string& exchange = by_exchange.key(i);
        json::Object* sections = by_exchange.value(i).if_object();
        if (!sections) schema::detail::build_defect("input contracts", "contracts/" + exchange + ".json is not a JSON object");
        for (std::size_t j = 0; j < sections->size(); ++j) {
            const std::string& section = sections->key(j);
            Value& operations = sections->value(j);
            if ((section != "rest" && section != "websocket") || !operations.is_object()) {
                schema::detail::build_defect("input contracts", "contracts/" + exchange + ".json: \"" + section +
                                                                    "\" is not a \"rest\" or \"websocket\" section");
            }
            (section == "rest" ? rest : websocket).push_back(exchange, std::move(operations));
        }
    }
    json::Object root;
    json::Object& common = shared->as_object();
    root.push_back("version", common.contains("version") ? std::move(*common.find("version")) : Value());
    root.push_back("exchanges", Value(std::move(rest)));
    root.push_back("definitions", common.contains("definitions") ? std::move(*common.find("definitions")) : Value());
    root.push_back("websocket", Value(std::move(websocket)));
    return Value(std::move(root));
}

const Catalog& catalog() {
    static const std::unique_ptr<const Catalog> built = [] {
        auto c = std::make_unique<Catalog>();
        const std::string_view bytes(vorn_input_contracts_catalog,
                                     static_cast<std::size_t>(vorn_input_contracts_catalog_end - vorn_input_contracts_catalog));
        auto parsed = json::parse_raw(bytes);
        if (!parsed) schema::detail::build_defect("input contracts", parsed.error());
        c->root = assemble(std::move(*parsed));
        index_section(c->root, "exchanges", c->rest);
        index_section(c->root, "websocket", c->websocket);
        return std::unique_ptr<const Catalog>(std::move(c));
    }();
    return *built;
}

const RE2& relative_price_regex() {
    static const std::unique_ptr<const RE2> re = [] {
        const Value* definitions = CATALOG().get("definitions");
        const Value* rule = definitions ? definitions->get("kraken_relative_price") : nullptr;
        const Value* pattern = rule ? rule->get("pattern") : nullptr;
        if (!pattern || !pattern->is_string()) schema::detail::build_defect("relative price rule", "missing pattern");
        RE2::Options options;
        options.set_log_errors(false);
        auto compiled = std::make_unique<const RE2>("^(?:" + pattern->as_string() + ")$", options);
        if (!compiled->ok()) schema::detail::build_defect("relative price regex", compiled->error());
        return compiled;
    }();
    return *re;
}

const Value& member(const Value& node, std::string_view key) noexcept {
    const Value* v = node.get(key);
    return v ? *v : kNull;
}

bool is_true(const Value& node, std::string_view key) noexcept {
    const Value* v = node.get(key);
    return v && v->is_bool() && v->as_bool();
}

std::string_view text_of(const Value& node, std::string_view key) noexcept {
    const Value* v = node.get(key);
    const std::string* s = v ? v->if_string() : nullptr;
    return s ? std::string_view(*s) : std::string_view();
}

VornError refuse(std::string_view name, std::string_view reason) {
    std::string message;
    message.reserve(name.size() + reason.size());
    message.append(name);
    message.append(reason);
    return VornError::message(std::move(message));
}

Status check_resolved(const Value& value, const Value& node, std::string_view name, bool positive_lifted);

// Checks against a node as written in the catalogue. With positive_lifted the
// node's "x-positive" counts as false (an "x-zero-when" condition holds).
Status check(const Value& value, const Value& raw_node, std::string_view name, bool positive_lifted) {
    const Value& node = resolve(raw_node);
    // A definition replaces the node wholesale, lifted flag included.
    if (&node != &raw_node) positive_lifted = false;
    return check_resolved(value, node, name, positive_lifted);
}

// The decimal rules of a "format": "decimal" node: an error, success (the
// value is accepted outright) or nothing (the remaining steps run).
std::optional<Status> check_decimal(const Value& value, const Value& node, std::string_view name, bool positive_lifted) {
    std::string_view decimal;
    if (const auto* s = value.if_string()) {
        decimal = *s;
    } else if (value.is_number() && (value.as_i64() || value.as_u64() || text_of(node, "type") == "number")) {
        decimal = value.number_text();
    } else {
        return Status(fail(refuse(name, " requires a plain decimal string")));
    }

    if (const auto* sentinels = member(node, "x-decimal-sentinels").if_array()) {
        for (const auto& s : *sentinels) {
            if (const auto* t = s.if_string(); t && *t == decimal) return Status();
        }
    }
    if (text_of(node, "x-relative") == "kraken_relative_price" && relative_price(decimal)) return Status();

    std::string_view body = decimal;
    if (is_true(node, "x-percent") && body.ends_with('%')) body.remove_suffix(1);
    if (is_true(node, "x-signed") && body.starts_with('-')) body.remove_prefix(1);

    const bool positive = decimal::is_positive_plain_decimal(body);
    const bool zero = decimal::is_plain_zero(body);
    if (zero && !positive_lifted && is_true(node, "x-positive")) {
        return Status(fail(refuse(name, " must be a positive plain decimal string")));
    }

    if (member(node, "x-percent-range").is_array() && decimal.ends_with('%')) {
        const std::size_t dot = body.find('.');
        std::string_view integer = body.substr(0, dot);
        const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : body.substr(dot + 1);
        while (integer.starts_with('0')) integer.remove_prefix(1);
        bool ok = positive && integer.size() <= 3;
        if (ok && integer.size() == 3) {
            ok = integer <= "100";
            if (ok && integer == "100") ok = fraction.find_first_not_of('0') == std::string_view::npos;
        }
        if (!ok) return Status(fail(refuse(name, " requires a decimal percentage greater than 0% and at most 100%")));
    } else if (!positive && !zero) {
        return Status(fail(refuse(name, " requires a plain decimal string")));
    }

    if (const auto* minimum = member(node, "x-minimum").if_string()) {
        const auto order = decimal_order(decimal, *minimum);
        if (order < 0 || (order == 0 && is_true(node, "x-exclusive-minimum")) || (zero && is_true(node, "x-nonzero"))) {
            return Status(fail(refuse(name, " requires a decimal within its declared range")));
        }
    }
    return std::nullopt;
}

Status check_resolved(const Value& value, const Value& node, std::string_view name, bool positive_lifted) {
    if (value.is_null() || node.is_null()) return {};

    if (is_true(node, "x-empty-as-absent")) {
        if (const auto* s = value.if_string(); s && text::blank(*s)) return {};
    }

    if (is_true(node, "x-delimited-string")) {
        if (const auto* s = value.if_string(); s && !text::trim_start(*s).starts_with('[')) {
            std::string_view rest = *s;
            while (true) {
                const std::size_t comma = rest.find(',');
                if (text::blank(rest.substr(0, comma))) {
                    return fail(refuse(name, " requires nonempty comma-separated identifiers"));
                }
                if (comma == std::string_view::npos) break;
                rest.remove_prefix(comma + 1);
            }
            return {};
        }
    }

    const std::string_view type = text_of(node, "type");
    if ((type == "array" || type == "object") && value.is_string()) {
        auto parsed = json::parse_raw(text::trim(value.as_string()));
        if (!parsed) {
            std::string reason = " must be a JSON ";
            reason.append(type);
            return fail(refuse(name, reason));
        }
        return check_resolved(*parsed, node, name, positive_lifted);
    }

    if (type == "object" && !value.is_object()) return fail(refuse(name, " must be a JSON object"));

    if (is_true(node, "x-nonempty-object")) {
        if (const auto* o = value.if_object(); o && o->empty()) return fail(refuse(name, " must be a nonempty JSON object"));
    }

    if (text_of(node, "format") == "decimal") {
        if (auto outcome = check_decimal(value, node, name, positive_lifted)) return std::move(*outcome);
    }

    if (const auto* object = value.if_object()) {
        if (const auto* forbidden = member(node, "x-forbidden-keys").if_array()) {
            for (const auto& key : *forbidden) {
                if (const auto* k = key.if_string(); k && object->contains(*k)) {
                    return fail(refuse(name, " contains unsupported fields"));
                }
            }
        }
        const Value& properties = member(node, "properties");
        for (std::size_t i = 0; i < object->size(); ++i) {
            const Value& member_node = member(properties, object->key(i));
            VORN_TRY_VOID(check(object->value(i), member_node, object->key(i), allows_zero(member_node, value)));
        }
    } else if (const auto* array = value.if_array()) {
        const Value& items = member(node, "items");
        for (const auto& element : *array) VORN_TRY_VOID(check(element, items, name, false));
    }
    return {};
}

// Integer and fraction digits of a decimal text without sign, leading integer
// zeros or trailing fraction zeros, and whether it is a negative non-zero.
struct DecimalParts {
    std::string_view integer;
    std::string_view fraction;
    bool negative;
};

DecimalParts parts(std::string_view s) noexcept {
    const bool minus = s.starts_with('-');
    while (s.starts_with('-')) s.remove_prefix(1);
    const std::size_t dot = s.find('.');
    std::string_view integer = s.substr(0, dot);
    std::string_view fraction = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
    while (integer.starts_with('0')) integer.remove_prefix(1);
    while (fraction.ends_with('0')) fraction.remove_suffix(1);
    return {integer, fraction, minus && (!integer.empty() || !fraction.empty())};
}

std::strong_ordering magnitude_order(const DecimalParts& a, const DecimalParts& b) noexcept {
    if (a.integer.size() != b.integer.size()) return a.integer.size() <=> b.integer.size();
    if (auto c = a.integer.compare(b.integer); c != 0) return c <=> 0;
    const std::size_t n = std::max(a.fraction.size(), b.fraction.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char x = i < a.fraction.size() ? a.fraction[i] : '0';
        const char y = i < b.fraction.size() ? b.fraction[i] : '0';
        if (x != y) return static_cast<unsigned char>(x) <=> static_cast<unsigned char>(y);
    }
    return std::strong_ordering::equal;
}

}  // namespace

const Value& CATALOG() { return catalog().root; }

const Value& endpoint(std::string_view exchange, std::string_view operation, bool websocket) {
    const ExchangeIndex& index = websocket ? catalog().websocket : catalog().rest;
    const auto e = index.find(exchange);
    if (e == index.end()) return kNull;
    const auto o = e->second.find(operation);
    return o == e->second.end() ? kNull : *o->second;
}

const Value& resolve(const Value& node) {
    const Value* ref = node.get("$ref");
    if (!ref || !ref->is_string()) return node;
    std::string_view name = ref->as_string();
    constexpr std::string_view prefix = "#/definitions/";
    while (name.starts_with(prefix)) name.remove_prefix(prefix.size());
    return member(member(CATALOG(), "definitions"), name);
}

Status validate(const Value& value, const Value& node, std::string_view name) { return check(value, node, name, false); }

std::strong_ordering decimal_order(std::string_view a, std::string_view b) noexcept {
    const DecimalParts x = parts(a);
    const DecimalParts y = parts(b);
    if (x.negative != y.negative) return x.negative ? std::strong_ordering::less : std::strong_ordering::greater;
    const auto order = magnitude_order(x, y);
    return x.negative ? 0 <=> order : order;
}

bool relative_price(std::string_view t) { return RE2::PartialMatch(t, relative_price_regex()); }

namespace {

bool condition_holds(const json::Object& condition, const Value& params) {
    for (std::size_t i = 0; i < condition.size(); ++i) {
        const auto* accepted = condition.value(i).if_array();
        if (!accepted) return false;
        const Value& actual = member(params, condition.key(i));
        bool matched = false;
        for (const auto& candidate : *accepted) {
            if (candidate == actual) {
                matched = true;
                break;
            }
        }
        if (!matched) return false;
    }
    return true;
}

}  // namespace

bool allows_zero(const Value& node, const Value& params) {
    const Value& when = member(node, "x-zero-when");
    if (const auto* condition = when.if_object()) return condition_holds(*condition, params);
    if (const auto* any = when.if_array()) {
        for (const auto& element : *any) {
            if (const auto* condition = element.if_object(); condition && condition_holds(*condition, params)) return true;
        }
    }
    return false;
}

Status pairs(std::string_view exchange, std::string_view operation, const Params& params) {
    const Value& properties = member(endpoint(exchange, operation, false), "properties");
    if (!properties.is_object()) return {};
    std::optional<Value> all;  // name -> value of the whole request, built when a node asks for it
    for (const auto& [name, raw] : params) {
        const Value& node = member(properties, name);
        if (node.is_null()) continue;
        const Value value(raw);
        if (is_true(node, "x-repeated-query")) {
            VORN_TRY_VOID(check(value, member(node, "items"), name, false));
            continue;
        }
        bool lifted = false;
        if (node.get("x-zero-when")) {
            if (!all) {
                json::Object object;
                for (const auto& [n, v] : params) object.insert_or_assign(n, Value(v));
                all = Value(std::move(object));
            }
            lifted = allows_zero(node, *all);
        }
        VORN_TRY_VOID(check(value, node, name, lifted));
    }
    return {};
}

Result<std::string> input(std::string_view exchange, std::string_view operation, std::string_view name,
                          std::string value) {
    const Value& node = member(member(endpoint(exchange, operation, false), "properties"), name);
    const bool lifted = !member(node, "x-zero-when").is_null();
    Value as_json(std::move(value));
    VORN_TRY_VOID(check(as_json, node, name, lifted));
    return std::move(as_json.as_string());
}

Result<std::string> input(std::string_view exchange, std::string_view operation, std::string_view name,
                          std::string_view value) {
    return input(exchange, operation, name, std::string(value));
}

}  // namespace vorn::exchanges::input_contracts
