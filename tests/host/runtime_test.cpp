/*
 * Compares the project's own memory, string, number, character and division routines with the
 * host. Where the host's C library or its operators must agree, they supply the expected value at
 * run time; number parsing differs from the library on purpose, so its results are written out in
 * a table. The routines are linked under prefixed names and can be called side by side with the
 * real ones.
 */
#include "boot/halt.h"
#include "runtime/char_class.h"
#include "runtime/division.h"

#include <gtest/gtest.h>

#include <cstring>

// Ours, under the names that they have in the host build.
extern "C" {
// C linkage carries no types, so the linker would not notice a prototype here that differs from
// the definition.
void* runtime_memcpy(void*, const void*, size_t);
void* runtime_memmove(void*, const void*, size_t);
void* runtime_memset(void*, int, size_t);
int runtime_memcmp(const void*, const void*, size_t);
void* runtime_memchr(const void*, int, size_t);
size_t runtime_strlen(const char*);
size_t runtime_strnlen(const char*, size_t);
int runtime_strcmp(const char*, const char*);
int runtime_strncmp(const char*, const char*, size_t);
char* runtime_strchr(const char*, int);
char* runtime_strrchr(const char*, int);
char* runtime_strstr(const char*, const char*);
unsigned long long runtime_strtoull(const char*, char**, int);
long runtime_strtol(const char*, char**, int);
}

// The real one never ends.
void boot_report_div_zero()
{
    // EXPECT_DEATH looks for this text on stderr, and abort() gives it the death that it waits
    // for.
    fputs("division by zero reported", stderr);
    abort();
}

namespace {

// C fixes only the sign of a comparison's result, so both sides are reduced to -1, 0 or 1 before
// they are compared.
int sign(int value)
{
    return (value > 0) - (value < 0);
}

TEST(Runtime, CopiesAndFillsTouchExactlyTheirRange)
{
    // The offsets make the ranges overlap in both directions. Moving 5 bytes from 0 to 2 must give
    // "0101234789"; a plain forward copy would read bytes that it has already overwritten and give
    // "0101010789".
    for (size_t from = 0; from < 5; ++from) {
        for (size_t to = 0; to < 5; ++to) {
            for (size_t size : {0, 1, 5}) {
                std::string ours = "0123456789";
                std::string theirs = ours;
                EXPECT_EQ(runtime_memmove(&ours[to], &ours[from], size), &ours[to]);
                memmove(&theirs[to], &theirs[from], size);
                EXPECT_EQ(ours, theirs) << size << " bytes from " << from << " to " << to;
            }
        }
    }

    std::string text = "......";
    EXPECT_EQ(runtime_memcpy(&text[1], "a\0b", 3), &text[1]);
    // Only the low byte of the value may be stored, so 0x100 + 'z' has to write a plain 'z'.
    EXPECT_EQ(runtime_memset(&text[4], 0x100 + 'z', 1), &text[4]);
    // The explicit length keeps the text from ending at the zero byte inside it.
    EXPECT_EQ(text, std::string(".a\0bz.", 6));
}

TEST(Runtime, StringRoutinesAgreeWithTheCLibrary)
{
    // The bytes from 0x80 up show whether comparisons are unsigned: "a\x80" must sort after "ab",
    // but would sort before it with signed characters. "aab" makes a search for "ab" start again
    // after a partial match.
    const char* const texts[] = {"", "a", "ab", "aab", "abab", "abc", "b", "a\x80", "\xff"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const size_t length = strlen(text);
        EXPECT_EQ(runtime_strlen(text), length);
        EXPECT_EQ(runtime_strnlen(text, 2), strnlen(text, 2));

        // A 0 finds the terminator in strchr and strrchr, but not in memchr, whose length leaves
        // it out.
        for (int character : {0, int{'a'}, int{'b'}, 0x80, 0x100 + 'b'}) {
            EXPECT_EQ(runtime_strchr(text, character), strchr(text, character));
            EXPECT_EQ(runtime_strrchr(text, character), strrchr(text, character));
            EXPECT_EQ(runtime_memchr(text, character, length), memchr(text, character, length));
        }
        for (const char* other : texts) {
            // Takes in the terminator of the shorter text and stays inside both: "a" and "abc" are
            // compared over 2 bytes.
            const size_t common = std::min(length, strlen(other)) + 1;
            EXPECT_EQ(sign(runtime_strcmp(text, other)), sign(strcmp(text, other))) << other;
            EXPECT_EQ(sign(runtime_strncmp(text, other, 2)), sign(strncmp(text, other, 2))) << other;
            EXPECT_EQ(sign(runtime_memcmp(text, other, common)), sign(memcmp(text, other, common))) << other;
            EXPECT_EQ(runtime_strstr(text, other), strstr(text, other)) << other;
        }
    }
}

TEST(Runtime, ReadsNumbers)
{
    // Base 0 picks the base from the prefix, so "0178" stops at the 8 with 017 = 15. Blanks and
    // signs are not consumed, and a value past 64 bits wraps instead of saturating: 2^64 + 1 gives
    // 1.
    const struct {
        const char* text;
        int base;
        unsigned long long value;
        const char* rest;
    } cases[] = {
        {"129,", 0, 129, ","}, {"0x1fG", 0, 31, "G"},
        {"0XA", 0, 10, ""},    {"0x", 0, 0, "x"},
        {"0xg", 0, 0, "xg"},   {"0178", 0, 15, "8"},
        {"010x", 10, 10, "x"}, {"0x10", 10, 0, "x10"},
        {"0xff", 16, 255, ""}, {"12ab", 10, 12, "ab"},
        {" 1", 0, 0, " 1"},    {"+1", 0, 0, "+1"},
        {"-1", 0, 0, "-1"},    {"18446744073709551617", 0, 1, ""},
    };
    for (const auto& c : cases) {
        char* end;
        EXPECT_EQ(runtime_strtoull(c.text, &end, c.base), c.value) << c.text;
        EXPECT_STREQ(end, c.rest) << c.text;
    }

    EXPECT_EQ(runtime_strtol("-0x10", nullptr, 0), -16);
    EXPECT_EQ(runtime_strtol("16", nullptr, 0), 16);
}

TEST(Runtime, ClassesCharacters)
{
    for (int c = 0; c < 0x80; ++c) {
        // The whole mask is compared, so a bit too many fails as well as a missing one.
        const int expected = (isupper(c) ? char_upper : 0) | (islower(c) ? char_lower : 0) |
                             (isdigit(c) ? char_digit : 0) | (iscntrl(c) ? char_control : 0) |
                             (ispunct(c) ? char_punctuation : 0) | (isspace(c) ? char_white_space : 0) |
                             (isxdigit(c) ? char_hex_digit : 0) | (c == ' ' ? char_hard_space : 0);
        EXPECT_EQ(char_class_table[c], expected) << c;
    }
    for (int c = 0x80; c < 0x100; ++c)
        EXPECT_EQ(is_blank(static_cast<char>(c)), c == 0xa0) << c;
    // Upper and lower case are 0x20 apart in Latin-1, but 0xd7 is the multiplication sign and must
    // not become 0xf7.
    EXPECT_EQ(to_lower('\xc9'), '\xe9');
    EXPECT_EQ(to_lower('\xd7'), '\xd7');
}

TEST(Runtime, Divides)
{
    // The quotient sits in the low word and the remainder in the high one. For -7 by 2 these are
    // 0xfffffffd and 0xffffffff; the casts to 32 bits keep the quotient's sign from spilling into
    // the remainder.
    const auto pair = [](int64_t quotient, int64_t remainder) {
        return uint64_t{static_cast<uint32_t>(remainder)} << 32 | static_cast<uint32_t>(quotient);
    };

    const uint32_t values[] = {0,          1,          2,          7,          48,        10000,
                               0x7fffffff, 0x80000000, 0x80000001, 0xfffffff9, 0xffffffff};
    for (uint32_t a : values) {
        for (uint32_t b : values) {
            if (b == 0)
                continue;
            SCOPED_TRACE(std::to_string(a) + " by " + std::to_string(b));
            EXPECT_EQ(__aeabi_uidiv(a, b), a / b);
            EXPECT_EQ(__aeabi_uidivmod(a, b), pair(a / b, a % b));

            // In 64 bits the host can divide -2^31 by -1, which overflows in 32; the cast back
            // then expects the wrapped result, -2^31.
            const int64_t x = static_cast<int32_t>(a);
            const int64_t y = static_cast<int32_t>(b);
            EXPECT_EQ(__aeabi_idiv(x, y), static_cast<int32_t>(x / y));
            EXPECT_EQ(__aeabi_idivmod(x, y), pair(x / y, x % y));
        }
    }
    EXPECT_DEATH(__aeabi_idiv(1, 0), "division by zero reported");
}

} // namespace
