// Character classes of Latin-1.
#pragma once

#include <array>
#include <cstdint>

// Each class is a bit of its own, so that a character can be in several: 'A' has 0x01 | 0x40 =
// 0x41.
enum CharClass : uint8_t {
    char_upper = 0x01,
    char_lower = 0x02,
    char_digit = 0x04,
    char_control = 0x08,
    char_punctuation = 0x10,
    char_white_space = 0x20,
    char_hex_digit = 0x40,
    char_hard_space = 0x80,
};

extern const std::array<uint8_t, 256> char_class_table;

inline bool has_class(char character, CharClass wanted)
{
    // Where char is signed, a byte from 0x80 up would otherwise be a negative index.
    return char_class_table[static_cast<uint8_t>(character)] & wanted;
}

inline bool is_digit(char character)
{
    return character >= '0' && character <= '9';
}

/// The byte 0xa0 is one too, even inside a UTF-8 sequence.
inline bool is_blank(char character)
{
    return has_class(character, char_white_space);
}

inline char to_lower(char character)
{
    // The distance of 32 holds beyond ASCII too: 0xc0 becomes 0xe0.
    return has_class(character, char_upper) ? static_cast<char>(character + ('a' - 'A')) : character;
}
