// libFuzzer target: the validation engines on arbitrary parameters.
//
// Input layout (lines separated by '\n'):
//   mode 'p': line 1 "exchange operation", then "name=value" lines: checked
//             with input_contracts::pairs, input_contracts::input and the
//             operation guards, and each value decoded by every kind.
//   mode 'n': line 1 a contract node (JSON), line 2 a value (JSON): checked
//             with input_contracts::validate and schema::validate_with.
// Any outcome is fine except a crash, a hang, a leak or undefined behaviour,
// and the guards must never hand back a guard flag or a foreign pair.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/input_contracts/input_contracts.hpp"
#include "kit/operation_guards/operation_guards.hpp"
#include "kit/schema/schema.hpp"

namespace {

namespace ic = vorn::exchanges::input_contracts;
namespace schema = vorn::exchanges::schema;

std::vector<std::string_view> lines(std::string_view s) {
    std::vector<std::string_view> out;
    while (true) {
        const std::size_t nl = s.find('\n');
        out.push_back(s.substr(0, nl));
        if (nl == std::string_view::npos) return out;
        s.remove_prefix(nl + 1);
    }
}

void pairs_mode(std::string_view body) {
    const auto ls = lines(body);
    const std::string_view head = ls[0];
    const std::size_t space = head.find(' ');
    const std::string exchange(head.substr(0, space));
    const std::string operation(space == std::string_view::npos ? std::string_view() : head.substr(space + 1));
    vorn::Params params;
    for (std::size_t i = 1; i < ls.size(); ++i) {
        const std::size_t eq = ls[i].find('=');
        params.emplace_back(std::string(ls[i].substr(0, eq)),
                            eq == std::string_view::npos ? std::string() : std::string(ls[i].substr(eq + 1)));
    }
    (void)ic::pairs(exchange, operation, params);
    for (const auto& [name, value] : params) {
        (void)ic::input(exchange, operation, name, value);
        for (std::string_view kind : {"bool", "int", "uint", "decimal", "number", "json", "string[]", "object", "string"}) {
            (void)schema::decode(name, value, kind);
        }
    }
    auto guarded = vorn::exchanges::operation_guards::validate(exchange, operation, params);
    if (guarded && guarded->size() > params.size()) __builtin_trap();
}

void node_mode(std::string_view body) {
    const std::size_t nl = body.find('\n');
    if (nl == std::string_view::npos) return;
    auto node = vorn::json::parse(body.substr(0, nl));
    auto value = vorn::json::parse(body.substr(nl + 1));
    if (!node || !value) return;
    (void)ic::validate(*value, *node, "p");
    (void)schema::validate_with(*value, *node, "p", true, true);
    (void)schema::encode_shape(*value, *node, "p");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] == 'n') {
        node_mode(body);
    } else {
        pairs_mode(body);
    }
    return 0;
}
