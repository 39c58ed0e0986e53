#include "stub/handoff/exit.h"

#include "runtime/address.h"
#include "stub/base/pool.h"
#include "stub/base/system_table.h"
#include "stub/handoff/device_tree.h"
#include "stub/options/options.h"
#include "stub/services/pci.h"

#include <string.h>

using namespace efi;

namespace {

constexpr uint64_t first_virtual_address = 0x20000000;
constexpr uint64_t no_virtual_address = UINT64_MAX;

// A region keeps its place within a granule, and a large one its alignment, so that it can be mapped with
// large pages.
constexpr uint64_t granule = 64 * KiB;
constexpr uint64_t large_page = 2 * MiB;

} // namespace

Status stub_alloc_runtime_map(std::span<uint8_t>& buffer, uint32_t& descriptor_size,
                              uint32_t& descriptor_version)
{
    uint32_t size;
    if (auto status = probe_memory_map(size, descriptor_size, descriptor_version); failed(status))
        return status;

    auto block = Pool<uint8_t>::allocate(EfiLoaderData, size);
    if (!block)
        return block.status();

    buffer = {block.release(), size};
    return EFI_SUCCESS;
}

bool stub_assign_runtime_addresses(uint8_t* descriptors, uint32_t map_bytes, uint32_t descriptor_size,
                                   std::span<uint8_t> buffer, uint32_t& count)
{
    count = 0;
    uint64_t cursor = first_virtual_address;

    for (uint32_t position = 0; position < map_bytes; position += descriptor_size) {
        EFI_MEMORY_DESCRIPTOR& region = descriptor_at(descriptors, position);
        if (!(region.Attribute & EFI_MEMORY_RUNTIME))
            continue;

        region.VirtualStart = region.PhysicalStart;
        if (stub_flag_novamap)
            continue;
        if (buffer.size() < descriptor_size)
            return false;

        const uint64_t offset = region.PhysicalStart % granule;
        const uint64_t span = region.NumberOfPages * EFI_PAGE_SIZE + offset;
        const bool is_large = region.PhysicalStart % large_page == 0 && span >= large_page;
        cursor = round_up(cursor, is_large ? large_page : granule);
        region.VirtualStart = cursor + offset;
        cursor += span;

        memcpy(buffer.data(), &region, descriptor_size);
        buffer = buffer.subspan(descriptor_size);
        ++count;
    }
    return true;
}

Status stub_exit_callback(stub_memory_map& map, stub_exit_context& context)
{
    context.memory_map = &map;
    const bool done = stub_assign_runtime_addresses(map.descriptors(), map.map_bytes, map.descriptor_size,
                                                    context.runtime_descriptors, context.runtime_count) &&
                      describe_memory_map(context.device_tree, map);
    return done ? EFI_SUCCESS : EFI_LOAD_ERROR;
}

Status stub_leave_boot_services(Handle image_handle, stub_exit_context& context, ExitCallback* callback)
{
    if (stub_flag_pci_dma_off)
        stub_pci_stop_bridge_dma();

    // The map has no owner: once ExitBootServices has been tried, it must not be freed.
    stub_memory_map* map;
    if (auto status = stub_fetch_memory_map(map, true); failed(status))
        return status;

    if (auto status = callback(*map, context); failed(status)) {
        remove_table(stub_guid_memory_map_table);
        free_pool(map);
        return status;
    }
    if (auto status = boot_services().ExitBootServices(image_handle, map->map_key);
        status != EFI_INVALID_PARAMETER)
        return status;

    // An event handler changed the map. The first attempt has stopped those, so one retry is enough.
    if (auto status = read_memory_map(*map); failed(status))
        return status;
    if (auto status = callback(*map, context); failed(status))
        return status;
    return boot_services().ExitBootServices(image_handle, map->map_key);
}

void set_virtual_address_map(const stub_exit_context& context, uint32_t descriptor_size,
                             uint32_t descriptor_version)
{
    if (!failed(runtime_services().SetVirtualAddressMap(context.runtime_count * descriptor_size,
                                                        descriptor_size, descriptor_version,
                                                        context.runtime_descriptors.data())))
        return;

    // The console is gone, and the kernel can do without runtime services.
    stub_memory_map& map = *context.memory_map;
    for (uint32_t position = 0; position < map.map_bytes; position += map.descriptor_size) {
        EFI_MEMORY_DESCRIPTOR& region = descriptor_at(map.descriptors(), position);
        if (region.Attribute & EFI_MEMORY_RUNTIME)
            region.VirtualStart = no_virtual_address;
    }
}
