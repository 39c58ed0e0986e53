// Numbers from text. Callers take the declarations from <stdlib.h>, but these are plainer than the C
// library's: they skip no blanks, take no '+', and let a number that is too large wrap.

#include "runtime/char_class.h"

#include <climits>

namespace {

/// Larger than any base for a character that is no hexadecimal digit.
unsigned digit_value(char character)
{
    if (is_digit(character))
        return static_cast<unsigned>(character - '0');
    if (has_class(character, char_hex_digit))
        return static_cast<unsigned>(to_lower(character) - 'a' + 10);
    return UINT_MAX;
}

bool has_hex_prefix(const char* text)
{
    return text[0] == '0' && to_lower(text[1]) == 'x' && has_class(text[2], char_hex_digit);
}

} // namespace

extern "C" unsigned long long strtoull(const char* text, char** end, int base)
{
    if ((base == 0 || base == 16) && has_hex_prefix(text)) {
        base = 16;
        text += 2;
    } else if (base == 0) {
        base = text[0] == '0' ? 8 : 10;
    }

    const auto radix = static_cast<unsigned>(base);
    unsigned long long value = 0;
    for (unsigned digit; (digit = digit_value(*text)) < radix; ++text)
        value = value * radix + digit;

    if (end)
        *end = const_cast<char*>(text);
    return value;
}

extern "C" long strtol(const char* text, char** end, int base)
{
    const bool negative = *text == '-';
    const unsigned long long magnitude = strtoull(negative ? text + 1 : text, end, base);
    return static_cast<long>(negative ? 0 - magnitude : magnitude);
}
