#include "encoding/gzip.hpp"

#include <algorithm>
#include <cstdint>

#include <zlib.h>

namespace vorn::encoding {

std::string_view describe(GunzipError error) noexcept {
    switch (error) {
        case GunzipError::NotGzip: return "not a valid gzip member";
        case GunzipError::Truncated: return "truncated gzip member";
        case GunzipError::TooLarge: return "inflated size exceeds the limit";
    }
    return "gzip error";
}

std::expected<std::string, GunzipError> gunzip(std::string_view data, std::size_t max_output) {
    // Only gzip, not zlib or raw deflate: the magic bytes first.
    if (data.size() < 2 || static_cast<std::uint8_t>(data[0]) != 0x1f || static_cast<std::uint8_t>(data[1]) != 0x8b) {
        return std::unexpected(GunzipError::NotGzip);
    }
    z_stream zs{};
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return std::unexpected(GunzipError::NotGzip);
    struct End {
        z_stream* zs;
        ~End() { inflateEnd(zs); }
    } end{&zs};

    std::string out;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    std::size_t in_left = data.size();
    constexpr std::size_t kChunk = 16 * 1024;
    for (;;) {
        if (zs.avail_in == 0 && in_left > 0) {
            const std::size_t take = std::min<std::size_t>(in_left, 1u << 30);
            zs.avail_in = static_cast<uInt>(take);
            in_left -= take;
        }
        // Never offer more room than the limit leaves, plus one byte to tell
        // "exactly at the limit" from "past it".
        const std::size_t room = std::min(kChunk, max_output - out.size() + 1);
        const std::size_t before = out.size();
        out.resize(before + room);
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + before);
        zs.avail_out = static_cast<uInt>(room);
        const int rc = inflate(&zs, Z_NO_FLUSH);
        out.resize(before + (room - zs.avail_out));
        if (out.size() > max_output) return std::unexpected(GunzipError::TooLarge);
        if (rc == Z_STREAM_END) return out;
        if (rc == Z_BUF_ERROR) {
            if (zs.avail_in == 0 && in_left == 0) return std::unexpected(GunzipError::Truncated);
            continue;
        }
        if (rc != Z_OK) return std::unexpected(GunzipError::NotGzip);
        if (zs.avail_in == 0 && in_left == 0 && zs.avail_out != 0) return std::unexpected(GunzipError::Truncated);
    }
}

}  // namespace vorn::encoding
