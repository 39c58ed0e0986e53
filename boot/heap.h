// The decoder's bump heap. XZ Embedded includes this header as C.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {

namespace boot_heap {
extern uint32_t heap_start;
extern uint32_t heap_end;  ///< 0 for no limit
extern uint32_t heap_next; ///< 0 until the first allocation
extern int32_t heap_live;
} // namespace boot_heap
#endif

/// An 8-byte aligned block, or null. The heap's last byte is never handed out, and a request that does not
/// fit uses the heap up.
void* boot_heap_alloc(int32_t size);

/// Only counts. The whole heap is free again once every block has been released.
void boot_heap_release(void* block);

#ifdef __cplusplus
}
#endif
