#pragma once
// Building error and message texts.

#include <initializer_list>
#include <string>
#include <string_view>

namespace vorn {

// Joins texts into one string.
template <class... Parts>
std::string concat(const Parts&... parts) {
    std::string out;
    out.reserve((std::string_view(parts).size() + ... + 0));
    (out.append(std::string_view(parts)), ...);
    return out;
}

// Fills the "{}" marks of a message pattern with the arguments, in order.
// Marks beyond the arguments stay as they are; extra arguments are dropped.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args);

template <class... Args>
std::string fill(std::string_view pattern, const Args&... args) {
    return fill(pattern, {std::string_view(args)...});
}

}  // namespace vorn
