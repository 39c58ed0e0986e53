// A small, bounded relative of vsnprintf.
//
// It has the conversions c, d, i, o, p, s, u, x and X, with the lengths hh, h, l (32 bits) and ll. Anything
// else ends the text. %ls and %lc turn UTF-16 into UTF-8 and never split a character; the precision of %ls
// counts output bytes.
#pragma once

#include <cstdarg>
#include <cstdint>

/// Stores at most `size` bytes, the last of them a NUL. Returns the length that the whole text would have.
int32_t stub_vformat(char* buffer, uint32_t size, const char* format, va_list arguments);
int32_t stub_format(char* buffer, uint32_t size, const char* format, ...);
