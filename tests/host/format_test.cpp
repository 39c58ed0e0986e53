/*
 * Runs stub_format and compares both the bytes it leaves and the length it returns. All tests but
 * the last list cases as expected text, format and arguments: building a Case formats at once, and
 * check compares the results afterwards. The last test calls stub_format directly, with buffers
 * that are too short for the text.
 */
#include "stub/base/format.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace {

struct Case {
    Case(const std::string& text, const char* format_text, auto... arguments)
        : expected(text), format(format_text)
    {
        // The returned length counts the whole text even when it was cut, so a case has to fit in
        // 100 bytes or assign would read past the buffer. Going by the length keeps zero bytes in
        // the result.
        char buffer[100];
        actual.assign(buffer, stub_format(buffer, sizeof buffer, format, arguments...));
    }

    std::string expected;
    const char* format;
    std::string actual;
};

void check(std::initializer_list<Case> cases)
{
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.format;
}

const void* address(uintptr_t value)
{
    return reinterpret_cast<const void*>(value);
}

TEST(Format, Integers)
{
    // The h lengths keep the low bits: 0x18000 becomes 0x8000, which is -32768 signed and 32768
    // unsigned.
    check({
        {"-2147483648", "%d", INT32_MIN},
        {"4294967295", "%lu", UINT32_MAX},
        {"-9223372036854775808", "%lli", INT64_MIN},
        {"1777777777777777777777", "%llo", UINT64_MAX},
        {"1 2 3", "%d %lld %d", 1, int64_t{2}, 3},
        {"-32768 32768 -1 ff", "%hd %hu %hhd %hhx", 0x18000, 0x18000, 0x1ff, 0x1ff},

        {"0||+|     ", "%d|%.0d|%+.0d|%5.d", 0, 0, 0, 0},
        {"007|     007", "%.3d|%08.3d", 7, 7},
        {"-0042|+0042|42   |", "%05d|%+05d|%-05d|", -42, 42, 42},
        {"+42|+42| 42", "%+ d|% +d|% d", 42, 42, 42},
        {"5 5 5 5", "%+u % u %#u %+x", 5, 5, 5, 5},
        {"42    |42    |0042", "%*d|%0*d|%04.*d", -6, 42, -6, 42, -4, 42},

        {"0x0||0XFF", "%#x|%#.0x|%#X", 0, 0, 255},
        {"0x0000ff|    0xff|0x00ff", "%#08x|%#8x|%#.4x", 255, 255, 255},
        {"010 0 0 010 010", "%#o %#o %#.0o %#.3o %#.2o", 8, 0, 0, 8, 8},
        {"00001a34 0x00000000 1234|", "%p %#llp %.2p|%.0p", address(0x1a34), nullptr, address(0x1234),
         nullptr},
    });
}

TEST(Format, DecimalDigitsAreRightForEveryLimb)
{
    for (int bit = 0; bit <= 64; ++bit) {
        // A shift by 64 is undefined, so the last round takes 0, and power - 1 wraps to
        // UINT64_MAX.
        const uint64_t power = bit < 64 ? uint64_t{1} << bit : 0;
        for (uint64_t value : {power - 1, power, power / 10000 * 10000})
            check({{std::to_string(value), "%llu", value}});
    }
}

TEST(Format, BytesAndStrings)
{
    const char unterminated[] = {'a', 'b'};
    check({
        {"  abc|   ab||ab  |", "%05s|%5.2s|%.0s|%-4s|", "abc", "abcdef", "abc", "ab"},
        {"ab", "%.2s", unterminated + 0},
        {"(null)||(null)|    (null)|(null)", "%s|%.5s|%.6s|%10s|%ls", nullptr, nullptr, nullptr, nullptr,
         nullptr},
        {"\xc1|    x|y|\0"s, "%c|%05c|%.0c|%c", 0x1c1, 'x', 'y', 0},
    });
}

TEST(Format, Utf16)
{
    // Width and precision count UTF-8 bytes and not characters: A€ takes 1 + 3, so %.3ls stops
    // after the A. A lone surrogate turns into a three-byte replacement character, and %lc of 0
    // adds nothing, unlike %c.
    check({
        {"é€😀", "%ls", u"é€😀"},
        {"�|�A|��|�𐀀", "%ls|%ls|%ls|%ls", u"\xd83d", u"\xd83d\x41", u"\xdc00\xd800", u"\xd800\xd800\xdc00"},
        {"A|A€", "%.3ls|%.4ls", u"A€", u"A€"},
        {"|😀||�", "%.3ls|%.4ls|%.3ls|%.3ls", u"😀", u"😀", u"\xd83d", u"\xde00"},
        {"  €|é |", "%5ls|%-3ls|", u"€", u"é"},
        {"€|�|", "%.1lc|%lc|%lc", 0x20ac, 0xd800, 0},
    });
}

TEST(Format, WhatItDoesNotKnowEndsTheText)
{
    for (const char* format : {"x%", "x%5%y", "x%zuy", "x%hhhdy", "x%llldy", "x%Ldy", "x%ny", "x%ey",
                               "x%2147483648dy", "x%.99999999999999999999dy"})
        check({{"x", format, 1}});
    check({{"x", "x%*dy", INT32_MIN, 1}, {"100%", "100%%"}});
}

TEST(Format, StaysInsideTheBufferAndSplitsNoCharacter)
{
    // Indexed by buffer size. Size 0 touches nothing. At size 4 the € no longer fits after the A,
    // so one zero ends the text and another fills the last byte, with the byte between them left
    // alone.
    const std::string expected[] = {"......"s,   "\0....."s, "A\0...."s, "A\0\0..."s,
                                    "A\0.\0.."s, "A€\0."s,   "A€B\0"s};
    for (uint32_t size = 0; size <= 6; ++size) {
        std::string buffer = "......";
        EXPECT_EQ(stub_format(buffer.data(), size, "%ls", u"A€B"), 5);
        EXPECT_EQ(buffer, expected[size]) << size;
    }

    char buffer[3];
    EXPECT_EQ(stub_format(buffer, sizeof buffer, "%#x", 255), 4);
    EXPECT_STREQ(buffer, "0x");
    EXPECT_EQ(stub_format(buffer, sizeof buffer, "%2147483647d", 1), INT32_MAX);
    EXPECT_STREQ(buffer, "  ");
}

} // namespace
