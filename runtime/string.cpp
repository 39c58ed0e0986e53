// The C library's memory and string routines, for our code, the two libraries and the compiler. Callers take
// the declarations from <string.h>. All go byte by byte: with the MMU off, an unaligned word can fault.

#include <cstddef>
#include <cstdint>

using Byte = unsigned char;

extern "C" {

void* memcpy(void* destination, const void* source, size_t size)
{
    auto* to = static_cast<Byte*>(destination);
    auto* from = static_cast<const Byte*>(source);
    // The upward order matters to memmove, which relies on it when the blocks overlap.
    for (const Byte* end = from + size; from != end;)
        *to++ = *from++;
    return destination;
}

void* memmove(void* destination, const void* source, size_t size)
{
    // Our memcpy goes upwards, which is safe in this direction.
    if (reinterpret_cast<uintptr_t>(destination) <= reinterpret_cast<uintptr_t>(source))
        return memcpy(destination, source, size);

    // The destination starts above the source here, so the copy runs from the end down. Going
    // upwards would overwrite overlapping source bytes before they were read.
    while (size-- > 0)
        static_cast<Byte*>(destination)[size] = static_cast<const Byte*>(source)[size];
    return destination;
}

void* memset(void* destination, int value, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        static_cast<Byte*>(destination)[i] = static_cast<Byte>(value);
    return destination;
}

int memcmp(const void* left, const void* right, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        // The bytes are compared as unsigned, so 0x80 ranks above 0x7f.
        if (int difference = static_cast<const Byte*>(left)[i] - static_cast<const Byte*>(right)[i])
            return difference;
    }
    return 0;
}

void* memchr(const void* block, int value, size_t size)
{
    for (auto* next = static_cast<const Byte*>(block); size > 0; ++next, --size) {
        if (*next == static_cast<Byte>(value))
            return const_cast<Byte*>(next);
    }
    return nullptr;
}

size_t strnlen(const char* text, size_t limit)
{
    size_t length = 0;
    // The limit is tested first, so text[limit] is not read and a text that fills its field needs
    // no NUL.
    while (length < limit && text[length] != '\0')
        ++length;
    return length;
}

size_t strlen(const char* text)
{
    return strnlen(text, SIZE_MAX);
}

int strncmp(const char* left, const char* right, size_t limit)
{
    for (size_t i = 0; i < limit; ++i) {
        const int difference = static_cast<Byte>(left[i]) - static_cast<Byte>(right[i]);
        // With a difference of 0 and a NUL on the left, both texts end here. Nothing behind the
        // NUL is read.
        if (difference != 0 || left[i] == '\0')
            return difference;
    }
    return 0;
}

int strcmp(const char* left, const char* right)
{
    return strncmp(left, right, SIZE_MAX);
}

char* strchr(const char* text, int character)
{
    // The match is tested before the end, so a search for '\0' finds the terminator instead of
    // returning null.
    for (; *text != static_cast<char>(character); ++text) {
        if (*text == '\0')
            return nullptr;
    }
    return const_cast<char*>(text);
}

char* strrchr(const char* text, int character)
{
    const char* last = nullptr;
    // The body runs for the terminator as well, so '\0' can be found here too.
    do {
        if (*text == static_cast<char>(character))
            last = text;
    } while (*text++ != '\0');
    return const_cast<char*>(last);
}

char* strstr(const char* text, const char* wanted)
{
    const size_t length = strlen(wanted);
    // An empty wanted text matches at once and gives back the start. Near the end of the text
    // strncmp stops at the NUL, so a longer wanted text does not lead it outside.
    for (; strncmp(text, wanted, length) != 0; ++text) {
        if (*text == '\0')
            return nullptr;
    }
    return const_cast<char*>(text);
}
}
