// What XZ Embedded asks of its surroundings. The library includes this file by name.
#pragma once

#define XZ_DEC_SINGLE
#define XZ_DEC_ARM

#include "boot/heap.h"

#include <stdbool.h>
#include <string.h>
#include <xz.h>

// The flags are dropped. Both pairs of macros share the one heap and its count of live blocks.
#define kmalloc(size, flags) boot_heap_alloc((int32_t)(size))
#define kfree(block) boot_heap_release(block)
#define vmalloc(size) boot_heap_alloc((int32_t)(size))
#define vfree(block) boot_heap_release(block)

#define memeq(a, b, size) (memcmp(a, b, size) == 0)
#define memzero(block, size) memset(block, 0, size)

// An argument can be evaluated twice, so it must have no side effects.
#define min(a, b) ((a) < (b) ? (a) : (b))
#define min_t(type, a, b) min((type)(a), (type)(b))

#define NOINLINE
#define noinline_for_stack
#undef __always_inline
#define __always_inline inline __attribute__((always_inline))

static inline uint32_t get_le32(const uint8_t* bytes)
{
    // Single bytes may lie at any address. The casts keep a top byte of 0x80 or more from being
    // shifted into the sign of an int.
    return bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
}
