#include "stub/base/format.h"

#include "runtime/address.h"
#include "runtime/char_class.h"
#include "stub/base/unicode.h"

#include <algorithm>
#include <optional>
#include <string.h>
#include <string_view>

namespace {

/// Counts every byte, and stores those that fit.
class Output {
public:
    Output(char* buffer, uint32_t size) : buffer_(buffer), size_(size) {}

    void put(char byte)
    {
        if (count_ < size_)
            buffer_[count_] = byte;
        ++count_;
    }

    void put(std::string_view bytes)
    {
        for (char byte : bytes)
            put(byte);
    }

    void repeat(char byte, uint32_t times)
    {
        for (; times > 0 && count_ < size_; --times)
            put(byte);
        count_ += times;
    }

    /// A sequence is stored whole or not at all. If it does not fit, the text ends where it would begin.
    void put_utf8(char32_t character)
    {
        const uint32_t length = utf8_length(character);
        if (length == 1)
            return put(static_cast<char>(character));

        if (count_ + length >= size_) {
            put('\0');
            count_ += length - 1;
            return;
        }

        const uint32_t lead_mark = 0xff00 >> length;
        uint32_t shift = (length - 1) * continuation_bits;
        put(static_cast<char>(lead_mark | character >> shift));
        while (shift > 0) {
            shift -= continuation_bits;
            put(static_cast<char>(continuation_mark | (character >> shift & continuation_mask)));
        }
    }

    int32_t finish()
    {
        if (size_ > 0)
            buffer_[std::min(count_, size_ - 1)] = '\0';
        return static_cast<int32_t>(count_);
    }

private:
    char* buffer_;
    uint32_t size_;
    uint32_t count_ = 0;
};

enum class Length { none, hh, h, l, ll };

/// What stands between the '%' and the conversion character.
struct Field {
    bool left = false;
    bool zero = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    uint32_t width = 0;
    int32_t precision = -1; ///< negative for none
    Length length = Length::none;

    uint32_t precision_or(uint32_t fallback) const
    {
        return precision < 0 ? fallback : static_cast<uint32_t>(precision);
    }

    /// What is left of the width.
    uint32_t spare(uint32_t used) const { return width > used ? width - used : 0; }

    void pad_before(Output& out, uint32_t used) const { out.repeat(' ', left ? 0 : spare(used)); }
    void pad_after(Output& out, uint32_t used) const { out.repeat(' ', left ? spare(used) : 0); }
};

bool skip(const char*& format, char wanted)
{
    if (*format != wanted)
        return false;
    ++format;
    return true;
}

/// A width or a precision: digits, '*' or nothing. No value if the digits exceed 31 bits.
std::optional<int32_t> stub_fmt_read_int(const char*& format, va_list& arguments)
{
    if (skip(format, '*'))
        return va_arg(arguments, int32_t);

    int64_t value = 0;
    while (is_digit(*format)) {
        value = value * 10 + (*format++ - '0');
        if (value > INT32_MAX)
            return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

bool read_field(const char*& format, va_list& arguments, Field& field)
{
    for (; *format != '\0' && strchr("-0+ #", *format); ++format) {
        field.left |= *format == '-';
        field.zero |= *format == '0';
        field.plus |= *format == '+';
        field.space |= *format == ' ';
        field.alternate |= *format == '#';
    }

    const auto width = stub_fmt_read_int(format, arguments);
    if (!width || *width == INT32_MIN)
        return false;
    field.left |= *width < 0;
    field.width = static_cast<uint32_t>(*width < 0 ? -*width : *width);

    if (skip(format, '.')) {
        const auto precision = stub_fmt_read_int(format, arguments);
        if (!precision)
            return false;
        field.precision = *precision;
    }

    if (skip(format, 'h'))
        field.length = skip(format, 'h') ? Length::hh : Length::h;
    else if (skip(format, 'l'))
        field.length = skip(format, 'l') ? Length::ll : Length::l;

    if (field.left || field.precision >= 0)
        field.zero = false;
    return true;
}

/// Writes the four decimal digits of a value below 10000 in front of `end`.
void stub_fmt_put4(char* end, uint32_t value)
{
    for (const char* first = end - 4; end != first; value /= 10)
        *--end = static_cast<char>('0' + value % 10);
}

[[gnu::noinline]] uint32_t stub_fmt_put4_div(char* end, uint32_t value)
{
    stub_fmt_put4(end, value % 10000);
    return value / 10000;
}

/// Writes the digits in front of `end` and returns the first. The value 0 has none.
char* decimal_digits(char* end, uint64_t value)
{
    // There is no 64-bit division. The factors are the base-10000 digits of 2^16, 2^32 and 2^48.
    const uint32_t d0 = static_cast<uint16_t>(value);
    const uint32_t d1 = static_cast<uint16_t>(value >> 16);
    const uint32_t d2 = static_cast<uint16_t>(value >> 32);
    const uint32_t d3 = static_cast<uint16_t>(value >> 48);

    uint32_t carry = stub_fmt_put4_div(end, d0 + 5536 * d1 + 7296 * d2 + 656 * d3);
    carry = stub_fmt_put4_div(end - 4, carry + 6 * d1 + 9496 * d2 + 7671 * d3);
    carry = stub_fmt_put4_div(end - 8, carry + 42 * d2 + 4749 * d3);
    carry = stub_fmt_put4_div(end - 12, carry + 281 * d3);
    stub_fmt_put4(end - 16, carry);

    char* first = end - 20;
    while (first != end && *first == '0')
        ++first;
    return first;
}

/// As decimal_digits, for the bases 8 and 16.
char* binary_digits(char* end, uint64_t value, uint32_t digit_bits, bool upper_case)
{
    constexpr char lower_case_bit = 0x20; // the decimal digits have it already

    for (; value != 0; value >>= digit_bits) {
        const char digit = "0123456789ABCDEF"[value & ((1u << digit_bits) - 1)];
        *--end = upper_case ? digit : digit | lower_case_bit;
    }
    return end;
}

/// Sign-extended if it is signed.
uint64_t take_integer(va_list& arguments, Length length, bool is_signed)
{
    if (length == Length::ll)
        return va_arg(arguments, uint64_t);

    const int unused_bits = length == Length::hh ? 24 : length == Length::h ? 16 : 0;
    const uint32_t at_the_top = va_arg(arguments, uint32_t) << unused_bits;
    if (is_signed)
        return static_cast<uint64_t>(static_cast<int32_t>(at_the_top) >> unused_bits);
    return at_the_top >> unused_bits;
}

void put_number(Output& out, const Field& field, char conversion, va_list& arguments)
{
    constexpr uint32_t pointer_digits = 8;
    constexpr uint32_t most_digits = 22; // 64 bits in octal

    const bool is_signed = conversion == 'd' || conversion == 'i';
    const bool is_decimal = is_signed || conversion == 'u';
    const bool is_octal = conversion == 'o';
    const bool is_pointer = conversion == 'p';

    uint64_t value =
        is_pointer ? address_of(va_arg(arguments, void*)) : take_integer(arguments, field.length, is_signed);

    // A sign or a base prefix. No conversion has both.
    std::string_view lead;
    if (is_signed) {
        if (static_cast<int64_t>(value) < 0) {
            lead = "-";
            value = 0 - value;
        } else if (field.plus || field.space) {
            lead = field.plus ? "+" : " ";
        }
    }

    char digits[most_digits];
    char* const end = digits + most_digits;
    const char* const first = is_decimal ? decimal_digits(end, value)
                                         : binary_digits(end, value, is_octal ? 3 : 4, conversion == 'X');
    const auto digit_count = static_cast<uint32_t>(end - first);

    uint32_t columns = std::max(digit_count, field.precision_or(is_pointer ? pointer_digits : 1));
    if (field.alternate && !is_decimal) {
        if (is_octal)
            columns = std::max(columns, digit_count + 1);
        else if (columns > 0)
            lead = conversion == 'X' ? "0X" : "0x";
    }

    const auto lead_length = static_cast<uint32_t>(lead.size());
    if (field.zero)
        columns = std::max(columns, field.spare(lead_length));

    field.pad_before(out, lead_length + columns);
    out.put(lead);
    out.repeat('0', columns - digit_count);
    out.put({first, digit_count});
    field.pad_after(out, lead_length + columns);
}

void put_bytes(Output& out, const Field& field, const char* bytes, uint32_t length)
{
    field.pad_before(out, length);
    out.put({bytes, length});
    field.pad_after(out, length);
}

/// The UTF-8 length of as many whole characters as fit in `limit` bytes. It reads no unit that cannot fit,
/// because the text need not end in a NUL.
uint32_t measure_utf16(const char16_t* text, uint32_t limit)
{
    uint32_t bytes = 0;
    while (bytes < limit && *text != 0) {
        const uint32_t room_needed = utf8_length(is_high_surrogate(*text) ? first_paired_character : *text);
        if (bytes + room_needed > limit)
            break;
        bytes += utf8_length(take_utf16_character(text));
    }
    return bytes;
}

void put_utf16(Output& out, const Field& field, const char16_t* text, uint32_t limit)
{
    const uint32_t length = measure_utf16(text, limit);

    field.pad_before(out, length);
    for (uint32_t left = length; left > 0;) {
        const char32_t character = take_utf16_character(text);
        out.put_utf8(character);
        left -= utf8_length(character);
    }
    field.pad_after(out, length);
}

void put_string(Output& out, const Field& field, const void* text)
{
    static constexpr char null_text[] = "(null)";
    constexpr uint32_t null_length = sizeof null_text - 1;

    const uint32_t limit = field.precision_or(INT32_MAX);
    if (!text) {
        put_bytes(out, field, null_text, limit < null_length ? 0 : null_length);
    } else if (field.length == Length::l) {
        put_utf16(out, field, static_cast<const char16_t*>(text), limit);
    } else {
        const auto* bytes = static_cast<const char*>(text);
        put_bytes(out, field, bytes, static_cast<uint32_t>(strnlen(bytes, limit)));
    }
}

void put_character(Output& out, const Field& field, int32_t character)
{
    if (field.length == Length::l) {
        const char16_t text[] = {static_cast<char16_t>(character), 0};
        put_utf16(out, field, text, INT32_MAX);
    } else {
        const auto byte = static_cast<char>(character);
        put_bytes(out, field, &byte, 1);
    }
}

/// Formats what follows a '%'. False if that ends the text.
bool convert(Output& out, const char*& format, va_list& arguments)
{
    Field field;
    if (!read_field(format, arguments, field))
        return false;

    const char conversion = *format++;
    if (conversion == 'c')
        put_character(out, field, va_arg(arguments, int32_t));
    else if (conversion == 's')
        put_string(out, field, va_arg(arguments, const void*));
    else if (conversion != '\0' && strchr("diouxXp", conversion))
        put_number(out, field, conversion, arguments);
    else
        return false;
    return true;
}

} // namespace

int32_t stub_vformat(char* buffer, uint32_t size, const char* format, va_list arguments)
{
    // A va_list parameter may have decayed to a pointer. Only a real one can be passed on by reference.
    va_list remaining;
    va_copy(remaining, arguments);

    Output out(buffer, size);
    while (const char byte = *format++) {
        if (byte != '%' || skip(format, '%'))
            out.put(byte);
        else if (!convert(out, format, remaining))
            break;
    }

    va_end(remaining);
    return out.finish();
}

int32_t stub_format(char* buffer, uint32_t size, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int32_t length = stub_vformat(buffer, size, format, arguments);
    va_end(arguments);
    return length;
}
