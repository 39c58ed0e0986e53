// The tokens of the command line, and the forms that an option's value can take.
#pragma once

#include <cstdint>

char* stub_skip_blanks(char* text);

/// Cuts the token at `text` into its name and its value, which is null without an '='. Quotes protect blanks,
/// and those around the whole token or the whole value are removed. Returns the start of the next token.
char* stub_opt_next_token(char* text, const char*& name, const char*& value);

/// Steps over `prefix` if the text begins with it.
bool skip_prefix(const char*& text, const char* prefix);

/// Reads a number as strtoull does, and steps over it.
uint64_t take_number(const char*& text, int base);

/// Whether an element of a comma list ends here.
inline bool at_element_end(const char* text)
{
    return *text == ',' || *text == '\0';
}

/// Whether the element that begins at `element` is exactly `item`.
bool element_is(const char* element, const char* item);

/// The element behind the next comma, or the end of the list.
const char* next_element(const char* element);

bool stub_opt_list_has(const char* list, const char* item);

enum IntResult {
    int_missing = 0,
    int_alone = 1,
    int_before_comma = 2, ///< the comma has been skipped
    int_before_dash = 3,  ///< the dash has not
};

/// Reads a decimal, octal or hexadecimal integer with an optional '-', and steps over it. `value` may be
/// null.
IntResult stub_opt_get_int(const char*& text, int32_t* value);

/// Reads a list such as "1,3-5,9" into values[1] and on, and its length into values[0]. With a capacity of 0
/// it only counts. Returns where it stopped.
const char* stub_opt_get_int_list(const char* text, int32_t capacity, int32_t* values);

/// Reads a number with an optional K, M, G, T, P or E. `end` may be null.
uint64_t stub_opt_parse_size(const char* text, const char** end);
