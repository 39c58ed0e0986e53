#pragma once

#include "uefi/types.h"

struct KernelPlacement {
    uint32_t image_address; ///< where the kernel is unpacked and entered
    uint32_t image_size;    ///< always 0: the kernel has no pages of its own outside the reservation
    uint32_t reservation_address;
    uint32_t reservation_size;
};

/// Reserves the kernel's region, with room for the section map below the kernel, in the first free block that
/// is large enough. The caller owns the region. A failure leaves `placement` as it is.
efi::Status stub_place_kernel(KernelPlacement& placement);
