/*
 * Maps one fixed range of low memory and hands out blocks from it in rising order, with a poisoned
 * gap before each. The mapping is made once and kept for the whole process. A new Arena poisons
 * all of it and starts again at the bottom, so pointers from an earlier one no longer work under
 * AddressSanitizer.
 */
#include "tests/host/fake/arena.h"

#include <cstring>
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

namespace {

bool inside(uint64_t address, uint64_t size)
{
    return address >= Arena::start && address + size <= Arena::end;
}

} // namespace

Arena::Arena()
{
    static void* const memory = mmap(pointer_to<void>(start), end - start, PROT_READ | PROT_WRITE,
                                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (memory == MAP_FAILED)
        throw std::runtime_error("cannot map the arena");
    close(start, end - start);
}

char* Arena::take(size_t size)
{
    constexpr uint32_t gap = 64;

    // After 5 bytes at 0x40000040 the next block is at 0x40000088: 0x40000045 plus the gap,
    // rounded up.
    const uint32_t block = round_up(next_ + gap, 8);
    if (block + size > blocks_end)
        return nullptr;
    next_ = static_cast<uint32_t>(block + size);
    open(block, size);
    return pointer_to<char>(block);
}

char* Arena::place(const Bytes& contents)
{
    char* const block = take(contents.size());
    contents.copy(block, contents.size());
    return block;
}

void Arena::open(uint64_t address, uint64_t size)
{
    // Only the kernel's region is larger, and the stub never looks into that.
    constexpr uint64_t most_to_soil = 2 * MiB;

    if (!inside(address, size))
        return;
    // The poison has to go first, or the memset itself would be reported.
    ASAN_UNPOISON_MEMORY_REGION(pointer_to<void>(address), size);
    memset(pointer_to<void>(address), dirt, std::min(size, most_to_soil));
}

void Arena::close(uint64_t address, uint64_t size)
{
    if (inside(address, size))
        ASAN_POISON_MEMORY_REGION(pointer_to<void>(address), size);
}
