// The RAM-start probe. It runs before boot_fixup, so it has its stack and its constants and nothing else.
#pragma once

#include <cstdint>

extern "C" {

/// Where RAM starts, by the boot data if that is a device tree. Every doubt yields `guess`.
uint32_t boot_dt_ram_start(uint32_t guess, const void* tree);

/// The root node's "#address-cells" or "#size-cells", or 1 if there is none.
uint32_t boot_dt_root_cells(const void* tree, const char* name);

/// Two big-endian cells if `count` is 2, and otherwise one.
uint64_t boot_dt_read_cells(const uint32_t* cells, uint32_t count);
}
