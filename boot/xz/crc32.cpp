// The CRC32 that XZ Embedded declares and leaves to us. It runs over every byte of the kernel.

#include "boot/xz/library.h"

#include <bit>

extern "C" {
uint32_t xz_crc32_table[256];
}

namespace {

constexpr uint32_t reflected_polynomial = 0xedb88320;

using Word [[gnu::may_alias]] = uint32_t;
static_assert(std::endian::native == std::endian::little);

[[gnu::always_inline]] inline uint32_t shift_out_byte(uint32_t crc)
{
    return xz_crc32_table[crc & 0xff] ^ (crc >> 8);
}

} // namespace

[[gnu::cold]] void xz_crc32_init()
{
    for (uint32_t byte = 0; byte < 256; ++byte) {
        uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (crc & 1 ? reflected_polynomial : 0);
        xz_crc32_table[byte] = crc;
    }
}

uint32_t xz_crc32(const uint8_t* bytes, size_t size, uint32_t crc)
{
    const uint8_t* const end = bytes + size;
    crc = ~crc;

    // The kernel is aligned, so it goes a word at a time. Only short headers are not.
    if (reinterpret_cast<uintptr_t>(bytes) % sizeof(Word) == 0) {
        for (const uint8_t* words_end = end - size % sizeof(Word); bytes != words_end;
             bytes += sizeof(Word)) {
            crc ^= *reinterpret_cast<const Word*>(bytes);
            crc = shift_out_byte(shift_out_byte(shift_out_byte(shift_out_byte(crc))));
        }
    }
    for (; bytes != end; ++bytes)
        crc = shift_out_byte(crc ^ *bytes);

    return ~crc;
}
