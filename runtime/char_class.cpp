/*
 * Builds the class table for all 256 byte values at compile time from a short list of runs. They
 * are painted in order, so a narrow run has to stand after the wide one it corrects: 'A' is first
 * punctuation and then an upper-case hexadecimal digit.
 */
#include "runtime/char_class.h"

namespace {

consteval std::array<uint8_t, 256> make_table()
{
    struct Run {
        uint8_t first;
        uint8_t last;
        uint8_t classes;
    };

    // A later run overrides an earlier one.
    constexpr Run runs[] = {
        {0x00, 0x9f, char_control},
        {'\t', '\r', char_control | char_white_space},
        {' ', ' ', char_white_space | char_hard_space},
        {'!', '~', char_punctuation},
        {'0', '9', char_digit | char_hex_digit},
        {'A', 'F', char_upper | char_hex_digit},
        {'G', 'Z', char_upper},
        {'a', 'f', char_lower | char_hex_digit},
        {'g', 'z', char_lower},
        {0xa0, 0xa0, char_white_space | char_hard_space},
        {0xa1, 0xbf, char_punctuation},
        {0xc0, 0xde, char_upper},
        {0xdf, 0xff, char_lower},
        {0xd7, 0xd7, char_punctuation}, // multiplication sign
        {0xf7, 0xf7, char_punctuation}, // division sign
    };

    std::array<uint8_t, 256> table{};
    for (const Run& run : runs) {
        // The counter is wider than a byte. A uint8_t would wrap from 0xff to 0, and the run that
        // ends at 0xff would never finish.
        for (unsigned character = run.first; character <= run.last; ++character)
            table[character] = run.classes;
    }
    return table;
}

} // namespace

constexpr std::array<uint8_t, 256> char_class_table = make_table();
