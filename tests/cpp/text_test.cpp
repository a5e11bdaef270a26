#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "text/text.hpp"

namespace text = vorn::text;

namespace {

// The UTF-8 bytes of one code point.
std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xc0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    } else {
        out.push_back(static_cast<char>(0xe0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    }
    return out;
}

}  // namespace

// Every White_Space code point is stripped from either end; its neighbours
// and the look-alikes that are not White_Space (zero-width space, Mongolian
// vowel separator, byte-order mark) stay.
TEST(Text, TrimTakesExactlyTheWhiteSpaceProperty) {
    const std::vector<char32_t> spaces = {0x09,   0x0a,   0x0b,   0x0c,   0x0d,   0x20,   0x85,   0xa0,   0x1680,
                                          0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                                          0x2009, 0x200a, 0x2028, 0x2029, 0x202f, 0x205f, 0x3000};
    const std::vector<char32_t> others = {0x08,   0x0e,   0x1f,   0x21,   0x84,   0x86,   0x9f,   0xa1,
                                          0x167f, 0x1681, 0x180e, 0x1fff, 0x200b, 0x2027, 0x202a, 0x202e,
                                          0x2030, 0x205e, 0x2060, 0x2fff, 0x3001, 0xfeff};
    for (char32_t c : spaces) {
        const std::string s = utf8(c);
        EXPECT_TRUE(text::is_space(c)) << std::hex << static_cast<unsigned>(c);
        EXPECT_EQ(text::trim(s + "x" + s), "x") << std::hex << static_cast<unsigned>(c);
        EXPECT_EQ(text::trim_start(s + "x" + s), "x" + s) << std::hex << static_cast<unsigned>(c);
        EXPECT_TRUE(text::blank(s + s)) << std::hex << static_cast<unsigned>(c);
    }
    for (char32_t c : others) {
        const std::string s = utf8(c);
        EXPECT_FALSE(text::is_space(c)) << std::hex << static_cast<unsigned>(c);
        EXPECT_EQ(text::trim(" " + s + " "), s) << std::hex << static_cast<unsigned>(c);
        EXPECT_FALSE(text::blank(s)) << std::hex << static_cast<unsigned>(c);
    }
}

// Only well-formed UTF-8 is white space: stray continuation bytes, overlong
// forms and cut sequences are text, even where their bits spell a space.
TEST(Text, MalformedBytesAreNeverWhiteSpace) {
    struct Case {
        std::string_view input;
        std::string_view trimmed;
    };
    const std::vector<Case> cases = {
        {"\x85", "\x85"},
        {" \xa0 ", "\xa0"},
        {"\xc0\xa0", "\xc0\xa0"},          // overlong U+0020
        {"\xe0\x80\xa0x", "\xe0\x80\xa0x"},  // overlong U+0020
        {"x\xe3\x80", "x\xe3\x80"},        // U+3000 cut short
        {"\xe2\x80 x", "\xe2\x80 x"},
        {"x\x80\xc2\xa0", "x\x80"},        // a stray byte before a real U+00A0
        {"\xc2\xa0\xc2", "\xc2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::trim(c.input), c.trimmed);
        EXPECT_FALSE(text::blank(c.input));
    }
    EXPECT_TRUE(text::blank(""));
}

TEST(Text, AsciiCaseLeavesEveryOtherByte) {
    const std::string_view mixed = "@AZ[`az{09-_\xc3\x84\xc3\xa4\xff";
    EXPECT_EQ(text::ascii_lower(mixed), "@az[`az{09-_\xc3\x84\xc3\xa4\xff");
    EXPECT_EQ(text::ascii_upper(mixed), "@AZ[`AZ{09-_\xc3\x84\xc3\xa4\xff");
    std::string in_place(mixed);
    text::ascii_lower_in_place(in_place);
    EXPECT_EQ(in_place, text::ascii_lower(mixed));
    text::ascii_upper_in_place(in_place);
    EXPECT_EQ(in_place, text::ascii_upper(mixed));

    struct Case {
        std::string_view a, b;
        bool equal;
    };
    const std::vector<Case> cases = {
        {"Content-Type", "content-TYPE", true}, {"", "", true},          {"spot", "spots", false},
        {"@", "`", false},                      {"[", "{", false},       {"\xc3\x84", "\xc3\xa4", false},
        {"SWAP", "swap", true},
    };
    for (const Case& c : cases) EXPECT_EQ(text::ascii_iequals(c.a, c.b), c.equal) << c.a << " ~ " << c.b;
}

TEST(Text, CharCountCountsScalarValues) {
    EXPECT_EQ(text::char_count(""), 0u);
    EXPECT_EQ(text::char_count("abc"), 3u);
    EXPECT_EQ(text::char_count("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"), 3u);  // é € 😀
}
