// Byte strings and files, for building input and reading results without the structs under test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

using Bytes = std::string;
using Path = std::filesystem::path;

/// A little-endian number of `width` bytes.
Bytes le(uint64_t value, size_t width = 4);
uint64_t read_le(std::string_view bytes, size_t offset, size_t width = 4);

/// Big-endian 32-bit cells.
Bytes cells(std::initializer_list<uint32_t> values);

/// Pairs of hexadecimal digits. Blanks and dashes between them are ignored.
Bytes from_hex(std::string_view digits);
std::string hex(uint64_t value);

/// The 16 bytes of a GUID as UEFI stores them.
Bytes guid_bytes(std::string_view text);

Bytes utf16_bytes(std::u16string_view text);

Bytes zeros(size_t count);

/// Bytes that do not compress. The same size gives the same bytes.
Bytes noise(size_t size);

Bytes read_file(const Path& path);
void write_file(const Path& path, std::string_view contents);

/// A new, empty folder that is removed when the program ends.
Path scratch_folder();

/// A new file in such a folder.
Path scratch_file(std::string_view contents);
