#pragma once

#include <cstdint>

/// The second entry: unpacks the kernel to `kernel_address`, which must be even, and enters it with the given
/// device tree. Boot services must be gone. The kernel's range and the 16 KiB below it must lie outside the
/// loaded image.
extern "C" [[noreturn]] void boot_from_uefi(uint32_t kernel_address, uint32_t device_tree,
                                            uint32_t tree_size);
