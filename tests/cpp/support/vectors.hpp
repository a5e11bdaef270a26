#pragma once
// Reading the stored test vectors under tests/vectors.

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "json/value.hpp"

namespace vorn::test::support {

// A JSON vector file, parsed. A missing or malformed file throws with its
// name, so the test fails saying which instead of reading an empty value.
inline json::Value read_json_vectors(const std::string& name) {
    std::ifstream in(std::string(VORN_TEST_DATA_DIR) + "/" + name);
    if (!in) throw std::runtime_error("missing vector file " + name);
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = json::parse(text.str());
    if (!parsed) throw std::runtime_error("malformed vector file " + name);
    return std::move(*parsed);
}

}  // namespace vorn::test::support
