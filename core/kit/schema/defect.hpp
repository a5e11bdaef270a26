#pragma once
// Embedded tables (catalogues, route tables, input contracts) are part of the
// build. A table that does not read is a defect of the build, not of any
// request: its first use stops the process with a message naming the table.
// No request input can reach this path.

#include <string_view>

namespace vorn::exchanges::schema::detail {

[[noreturn]] void build_defect(std::string_view what, std::string_view detail);

}  // namespace vorn::exchanges::schema::detail
