// Capped gunzip: members made by zlib's own gzip writer are read back; a
// member that inflates past the limit is refused; damaged and foreign inputs
// are told apart.

#include <gtest/gtest.h>

#include <string>

#include <zlib.h>

#include "support/gzip_member.hpp"
#include "encoding/gzip.hpp"

namespace {

using vorn::encoding::gunzip;
using vorn::encoding::GunzipError;

using vorn::test::support::gzip;

TEST(Gunzip, ReadsMembersBackExactly) {
    const std::string event = R"({"dataType":"BTC-USDT@trade","data":{"p":"101.50"}})";
    for (const std::string& text : {std::string(), event, std::string(100000, 'x')}) {
        auto out = gunzip(gzip(text), 1 << 20);
        ASSERT_TRUE(out) << vorn::encoding::describe(out.error());
        EXPECT_EQ(*out, text);
    }
    // Bytes after the first member are ignored.
    auto out = gunzip(gzip("Ping") + "trailing", 64);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, "Ping");
}

TEST(Gunzip, LimitIsInclusive) {
    const std::string text(4096, 'a');
    EXPECT_TRUE(gunzip(gzip(text), 4096));
    auto over = gunzip(gzip(text), 4095);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), GunzipError::TooLarge);
}

TEST(Gunzip, RefusesABombWithoutInflatingIt) {
    // 256 MiB of zeros compress to a few hundred KiB; with a 1 MiB limit the
    // reader stops after the first MiB.
    z_stream zs{};
    ASSERT_EQ(deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    const std::string zeros(1 << 20, '\0');
    std::string bomb;
    std::string chunk(1 << 16, '\0');
    for (int i = 0; i < 256; ++i) {
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        zs.avail_in = static_cast<uInt>(zeros.size());
        const int flush = i == 255 ? Z_FINISH : Z_NO_FLUSH;
        do {
            zs.next_out = reinterpret_cast<Bytef*>(chunk.data());
            zs.avail_out = static_cast<uInt>(chunk.size());
            deflate(&zs, flush);
            bomb.append(chunk.data(), chunk.size() - zs.avail_out);
        } while (zs.avail_out == 0);
    }
    deflateEnd(&zs);
    ASSERT_LT(bomb.size(), 1u << 20);
    auto out = gunzip(bomb, 1 << 20);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), GunzipError::TooLarge);
}

TEST(Gunzip, DamagedAndForeignInputs) {
    const std::string member = gzip("hello gzip");
    std::string bad_crc = member;
    bad_crc[bad_crc.size() - 6] ^= 0x55;
    struct Case {
        std::string input;
        GunzipError error;
    };
    const Case cases[] = {
        {"", GunzipError::NotGzip},
        {"hello", GunzipError::NotGzip},
        {std::string("\x1f\x8b", 2) + "garbage!garbage!", GunzipError::NotGzip},
        {member.substr(0, member.size() - 3), GunzipError::Truncated},
        {member.substr(0, 12), GunzipError::Truncated},
        {bad_crc, GunzipError::NotGzip},
    };
    for (const auto& c : cases) {
        auto out = gunzip(c.input, 1 << 20);
        ASSERT_FALSE(out) << c.input.size();
        EXPECT_EQ(out.error(), c.error) << c.input.size();
    }
}

}  // namespace
