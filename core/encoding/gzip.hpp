#pragma once
// Inflating one gzip member (RFC 1952: header, deflate data, CRC-32 and
// length trailer checked) with a bound on the inflated size, so that a small
// hostile input cannot grow without limit. Bytes after the end of the first
// member are ignored.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace vorn::encoding {

enum class GunzipError {
    NotGzip,    // the input does not begin a valid gzip member, or the data is corrupt
    Truncated,  // the input ends inside the member
    TooLarge,   // the inflated bytes would pass the limit
};

// The description of an error, for messages.
std::string_view describe(GunzipError error) noexcept;

// The inflated bytes of the first gzip member of `data`, refused as soon as
// more than `max_output` bytes would come out.
std::expected<std::string, GunzipError> gunzip(std::string_view data, std::size_t max_output);

}  // namespace vorn::encoding
