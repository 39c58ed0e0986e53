#pragma once

#include "runtime/address.h"
#include "tests/support/bytes.h"

/// Memory below 4 GiB, so that its addresses fit in 32 bits. To AddressSanitizer, all of it that has not been
/// handed out is poisoned. There is one arena at a time.
class Arena {
public:
    static constexpr uint32_t start = 0x40000000;
    static constexpr uint32_t blocks_end = start + 16 * MiB; ///< what lies above is left for pages
    static constexpr uint32_t end = start + 128 * MiB;
    static constexpr char dirt = '\xa5';

    Arena();

    /// A dirty block with poison on both sides, or null if it is too large. No address is used twice.
    char* take(size_t size);
    char* place(const Bytes& contents);

    /// Makes a range usable and dirty, or poisons it again. Both ignore a range outside the arena.
    static void open(uint64_t address, uint64_t size);
    static void close(uint64_t address, uint64_t size);

private:
    uint32_t next_ = start;
};

inline Bytes bytes_at(uint64_t address, size_t size)
{
    return {pointer_to<char>(address), size};
}
