#include "stub/options/syntax.h"

#include "runtime/char_class.h"

#include <algorithm>
#include <stdlib.h>
#include <string.h>

char* stub_skip_blanks(char* text)
{
    while (is_blank(*text))
        ++text;
    return text;
}

char* stub_opt_next_token(char* text, const char*& name, const char*& value)
{
    bool opened_by_quote = *text == '"';
    char* const start = opened_by_quote ? text + 1 : text;

    // An '=' at the very start belongs to the name.
    char* equals = nullptr;
    char* end = start;
    for (bool in_quotes = opened_by_quote; *end != '\0' && (in_quotes || !is_blank(*end)); ++end) {
        if (*end == '=' && !equals && end != start)
            equals = end;
        if (*end == '"')
            in_quotes = !in_quotes;
    }

    name = start;
    value = nullptr;
    if (equals) {
        *equals = '\0';
        value = equals + 1;
        opened_by_quote |= skip_prefix(value, "\"");
    }
    if (opened_by_quote && end != start && end[-1] == '"')
        end[-1] = '\0';

    if (*end != '\0')
        *end++ = '\0';
    return stub_skip_blanks(end);
}

bool skip_prefix(const char*& text, const char* prefix)
{
    const size_t length = strlen(prefix);
    if (strncmp(text, prefix, length) != 0)
        return false;
    text += length;
    return true;
}

uint64_t take_number(const char*& text, int base)
{
    char* end;
    const uint64_t value = strtoull(text, &end, base);
    text = end;
    return value;
}

bool element_is(const char* element, const char* item)
{
    return skip_prefix(element, item) && at_element_end(element);
}

const char* next_element(const char* element)
{
    while (!at_element_end(element))
        ++element;
    return *element == ',' ? element + 1 : element;
}

bool stub_opt_list_has(const char* list, const char* item)
{
    for (; *list != '\0'; list = next_element(list)) {
        if (element_is(list, item))
            return true;
    }
    return false;
}

IntResult stub_opt_get_int(const char*& text, int32_t* value)
{
    if (!text || *text == '\0')
        return int_missing;

    const bool negative = skip_prefix(text, "-");
    const char* const digits = text;
    const auto magnitude = static_cast<uint32_t>(take_number(text, 0));
    if (value)
        *value = static_cast<int32_t>(negative ? 0 - magnitude : magnitude);

    if (text == digits)
        return int_missing;
    if (skip_prefix(text, ","))
        return int_before_comma;
    return *text == '-' ? int_before_dash : int_alone;
}

const char* stub_opt_get_int_list(const char* text, int32_t capacity, int32_t* values)
{
    const bool only_count = capacity == 0;
    const uint32_t room = only_count ? INT32_MAX : static_cast<uint32_t>(std::max<int32_t>(capacity, 1) - 1);

    uint32_t count = 0;
    for (IntResult result = int_before_comma; result != int_alone && count < room;) {
        int32_t first;
        result = stub_opt_get_int(text, &first);
        if (result == int_missing)
            break;

        // A range gives all but its end, which the next round reads as a number of its own.
        uint32_t run = 1;
        if (result == int_before_dash) {
            const char* range_end = text + 1;
            int32_t last;
            if (stub_opt_get_int(range_end, &last) == int_missing || last < first)
                break;
            run = std::min(static_cast<uint32_t>(last) - static_cast<uint32_t>(first), room - count);
            ++text;
        }

        for (uint32_t step = 0; !only_count && step < run; ++step)
            values[1 + count + step] = first + static_cast<int32_t>(step);
        count += run;
    }

    values[0] = static_cast<int32_t>(count);
    return text;
}

uint64_t stub_opt_parse_size(const char* text, const char** end)
{
    constexpr int bits_per_unit = 10;

    uint64_t size = take_number(text, 0);
    uint64_t scaled = size;
    for (const char* unit = "kmgtpe"; *unit != '\0'; ++unit) {
        scaled <<= bits_per_unit;
        if (to_lower(*text) == *unit) {
            size = scaled;
            ++text;
            break;
        }
    }

    if (end)
        *end = text;
    return size;
}
