// What the conversions between UTF-8 and UTF-16 have in common.
#pragma once

#include <cstdint>

inline constexpr char32_t first_high_surrogate = 0xd800;
inline constexpr char32_t first_low_surrogate = 0xdc00;
inline constexpr char32_t surrogate_bits = 10;
inline constexpr char32_t surrogate_mask = (1 << surrogate_bits) - 1;
inline constexpr char32_t first_paired_character = 0x10000;
inline constexpr char32_t last_character = 0x10ffff;
inline constexpr char32_t replacement_character = 0xfffd;

/// A UTF-8 continuation byte is 10xxxxxx.
inline constexpr uint32_t continuation_mark = 0x80;
inline constexpr uint32_t continuation_bits = 6;
inline constexpr uint32_t continuation_mask = (1 << continuation_bits) - 1;

constexpr bool is_high_surrogate(char32_t unit)
{
    return (unit & ~surrogate_mask) == first_high_surrogate;
}

constexpr bool is_low_surrogate(char32_t unit)
{
    return (unit & ~surrogate_mask) == first_low_surrogate;
}

constexpr bool is_surrogate(char32_t unit)
{
    return is_high_surrogate(unit) || is_low_surrogate(unit);
}

/// The bytes of a character's shortest UTF-8 form.
constexpr uint32_t utf8_length(char32_t character)
{
    return character < 0x80 ? 1 : character < 0x800 ? 2 : character < first_paired_character ? 3 : 4;
}

/// Takes one character, or U+FFFD for an unpaired surrogate. Behind a high surrogate, one more unit must be
/// readable.
constexpr char32_t take_utf16_character(const char16_t*& text)
{
    const char32_t unit = *text++;
    if (is_high_surrogate(unit) && is_low_surrogate(*text))
        return first_paired_character + ((unit & surrogate_mask) << surrogate_bits) +
               (*text++ & surrogate_mask);
    return is_surrogate(unit) ? replacement_character : unit;
}
