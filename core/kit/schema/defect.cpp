#include "kit/schema/defect.hpp"

#include <cstdio>
#include <cstdlib>

namespace vorn::exchanges::schema::detail {

void build_defect(std::string_view what, std::string_view detail) {
    std::fprintf(stderr, "vorn internal failure: %.*s: %.*s\n", static_cast<int>(what.size()), what.data(),
                 static_cast<int>(detail.size()), detail.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace vorn::exchanges::schema::detail
