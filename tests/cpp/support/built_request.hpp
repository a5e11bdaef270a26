#pragma once
// Reading a request a client built, before it is sent.

#include <string>

#include "http/message.hpp"

namespace vorn::test::support {

// The header's value, or "<absent>" (a text no exchange sends).
inline std::string header(const http::HttpRequest& r, const std::string& name) {
    auto it = r.headers.find(name);
    return it == r.headers.end() ? std::string("<absent>") : it->second;
}

}  // namespace vorn::test::support
