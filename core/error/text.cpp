#include "error/text.hpp"

namespace vorn {

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::size_t extra = 0;
    for (auto a : args) extra += a.size();
    std::string out;
    out.reserve(pattern.size() + extra);
    auto next = args.begin();
    std::size_t i = 0;
    while (i < pattern.size()) {
        const std::size_t mark = pattern.find("{}", i);
        if (mark == std::string_view::npos || next == args.end()) {
            out.append(pattern.substr(i));
            break;
        }
        out.append(pattern.substr(i, mark - i));
        out.append(*next++);
        i = mark + 2;
    }
    return out;
}

}  // namespace vorn
