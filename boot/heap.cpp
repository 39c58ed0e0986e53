/*
 * Hands out memory by moving one mark upwards and counts the blocks in use, so that the release of
 * the last one can move the mark back.
 */
#include "boot/heap.h"

#include "runtime/address.h"

namespace boot_heap {
uint32_t heap_start;
uint32_t heap_end;
uint32_t heap_next;
int32_t heap_live;
} // namespace boot_heap

using namespace boot_heap;

void* boot_heap_alloc(int32_t size)
{
    constexpr uint32_t block_alignment = 8;

    if (size < 0)
        return nullptr;

    const uint32_t block = round_up(heap_next != 0 ? heap_next : heap_start, block_alignment);
    heap_next = block + static_cast<uint32_t>(size);

    // For a heap_end of 0 the subtraction wraps, and nothing is refused.
    if (heap_next > heap_end - 1)
        return nullptr;

    // A refused request is not counted, so it must not be released.
    ++heap_live;
    return pointer_to<void>(block);
}

void boot_heap_release(void*)
{
    if (--heap_live == 0)
        heap_next = heap_start;
}
