#include "stub/handoff/placement.h"

#include "image/layout.h"
#include "stub/base/console.h"
#include "stub/services/pages.h"

using namespace efi;

static_assert(KERNEL_REGION_OFFSET <= KERNEL_OFFSET - SECTION_MAP_SIZE);

Status stub_place_kernel(KernelPlacement& placement)
{
    constexpr uint32_t base_alignment = 2 * MiB;
    constexpr uint32_t search_size = KERNEL_REGION_SIZE + base_alignment;

    uint32_t block;
    if (auto status = stub_alloc_lowest(search_size, EFI_PAGE_SIZE, block, 0); failed(status)) {
        stub_print(LEVEL_ERROR "ERROR: Unable to allocate memory for uncompressed kernel.\n");
        return status;
    }

    // The base's first pages are never written, so the firmware may keep them.
    uint32_t base = round_down(block, base_alignment);
    if (block - base > KERNEL_REGION_OFFSET) {
        base += base_alignment;
        stub_print(LEVEL_INFO "Free memory starts at 0x%lx, setting kernel_base to 0x%lx\n", block, base);
    }

    const uint32_t region = base + KERNEL_REGION_OFFSET;
    const uint32_t head_size = region - block;
    stub_free_pages(head_size, block);
    stub_free_pages(search_size - KERNEL_REGION_SIZE - head_size, region + KERNEL_REGION_SIZE);

    placement = {.image_address = base + KERNEL_OFFSET,
                 .image_size = 0,
                 .reservation_address = region,
                 .reservation_size = KERNEL_REGION_SIZE};
    stub_print(LEVEL_DEBUG "DEBUG: image addr == 0x%lx, reserve_addr == 0x%lx\n", placement.image_address,
               region);
    return EFI_SUCCESS;
}
