#pragma once
// The JSON texts of every exchange's tables/ directory, compiled into the
// library at build time (see cmake/Embed.cmake).

#include <span>
#include <string_view>
#include <vector>

namespace vorn::exchange::table {

struct EmbeddedText {
    std::string_view exchange;  // the directory name, e.g. "binance"
    std::string_view file;      // the file name without ".json"
    std::string_view text;
};

// Every embedded table text, by exchange, then by file name.
std::span<const EmbeddedText> embedded_texts();

// The texts of one exchange whose file names start with `prefix`, in file-name order.
std::vector<EmbeddedText> embedded_texts(std::string_view exchange, std::string_view prefix = {});

}  // namespace vorn::exchange::table
