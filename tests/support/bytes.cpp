/*
 * Builds byte strings and takes them apart one byte at a time, and keeps the files that tests work
 * on. The number helpers share le and read_le, so their results do not depend on the host's byte
 * order. Failed file operations throw, and scratch files live under one root folder that is made
 * on first use.
 */
#include "tests/support/bytes.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

Bytes le(uint64_t value, size_t width)
{
    Bytes bytes;
    // The string's own length counts the bytes. le(0x1234) gives 34 12 00 00, and a width above 8
    // is filled up with zeros.
    for (; bytes.size() < width; value >>= 8)
        bytes += static_cast<char>(value);
    return bytes;
}

uint64_t read_le(std::string_view bytes, size_t offset, size_t width)
{
    uint64_t value = 0;
    // Goes from the last byte to the first, so 34 12 becomes 0x1234. at() throws if the number
    // reaches past the end.
    while (width-- > 0)
        value = value << 8 | static_cast<uint8_t>(bytes.at(offset + width));
    return value;
}

Bytes cells(std::initializer_list<uint32_t> values)
{
    Bytes bytes;
    for (uint32_t value : values)
        bytes += le(__builtin_bswap32(value));
    return bytes;
}

Bytes from_hex(std::string_view digits)
{
    Bytes bytes;
    // Separators are skipped only before a pair, so the two digits of a byte must stand together.
    for (size_t i = 0; (i = digits.find_first_not_of(" -", i)) != digits.npos; i += 2)
        bytes += static_cast<char>(std::stoi(std::string(digits.substr(i, 2)), nullptr, 16));
    return bytes;
}

std::string hex(uint64_t value)
{
    std::ostringstream text;
    text << std::hex << value;
    return text.str();
}

Bytes guid_bytes(std::string_view text)
{
    Bytes bytes = from_hex(text);
    // The first three groups are stored little-endian: 5b1b31a1-9562-11d2 becomes a1 31 1b 5b 62
    // 95 d2 11. The last eight bytes keep their order.
    for (auto [first, end] : {std::pair{0, 4}, {4, 6}, {6, 8}})
        std::reverse(bytes.begin() + first, bytes.begin() + end);
    return bytes;
}

Bytes utf16_bytes(std::u16string_view text)
{
    return {reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t)};
}

Bytes zeros(size_t count)
{
    return Bytes(count, '\0');
}

Bytes noise(size_t size)
{
    // The size is the seed, which makes the bytes repeatable.
    std::mt19937 generator(size);
    Bytes bytes(size, '\0');
    std::ranges::generate(bytes, [&] { return static_cast<char>(generator()); });
    return bytes;
}

Bytes read_file(const Path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

void write_file(const Path& path, std::string_view contents)
{
    // Flushing inside the condition makes a failed write show up in the stream's state before it
    // is tested.
    if (!(std::ofstream(path, std::ios::binary) << contents << std::flush))
        throw std::runtime_error("cannot write " + path.string());
}

Path scratch_folder()
{
    // A static local, so mkdtemp runs once, on the first call, and replaces the X's in place. Its
    // destructor removes every folder at a normal exit.
    static struct Root {
        std::string path = std::filesystem::temp_directory_path() / "orvax-XXXXXX";
        int folders = 0;

        Root()
        {
            if (!mkdtemp(path.data()))
                throw std::runtime_error("cannot make " + path);
        }
        ~Root() { std::filesystem::remove_all(path); }
    } root;

    const Path folder = Path(root.path) / std::to_string(root.folders++);
    std::filesystem::create_directory(folder);
    return folder;
}

Path scratch_file(std::string_view contents)
{
    const Path path = scratch_folder() / "file";
    write_file(path, contents);
    return path;
}
