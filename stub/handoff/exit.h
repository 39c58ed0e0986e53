// The exit from boot services, and the virtual addresses of the runtime services.
#pragma once

#include "stub/services/memory_map.h"

#include <span>

struct stub_exit_context {
    stub_memory_map* memory_map;            ///< the map that the callback saw last
    std::span<uint8_t> runtime_descriptors; ///< room for copies of that map's runtime descriptors
    uint32_t runtime_count;
    void* device_tree;
};

/// Runs between reading the final map and ExitBootServices. It must call no firmware, or the map goes stale.
using ExitCallback = efi::Status(stub_memory_map& map, stub_exit_context& context);

/// Allocates a pool block with room for the whole map as it is now. The caller owns it.
efi::Status stub_alloc_runtime_map(std::span<uint8_t>& buffer, uint32_t& descriptor_size,
                                   uint32_t& descriptor_version);

/// Installs the final memory map as a table and leaves boot services. A stale map key gets one retry.
efi::Status stub_leave_boot_services(efi::Handle image_handle, stub_exit_context& context,
                                     ExitCallback* callback);

/// Plans the virtual addresses, and tells the device tree where the map is.
ExitCallback stub_exit_callback;

/// Gives every runtime descriptor its VirtualStart and copies it to `buffer`. With stub_flag_novamap that is
/// the physical address, and nothing is copied. False if the buffer is too small.
[[nodiscard]] bool stub_assign_runtime_addresses(uint8_t* descriptors, uint32_t map_bytes,
                                                 uint32_t descriptor_size, std::span<uint8_t> buffer,
                                                 uint32_t& count);

/// Puts the plan into effect. If the firmware refuses, the final map tells the kernel so.
void set_virtual_address_map(const stub_exit_context& context, uint32_t descriptor_size,
                             uint32_t descriptor_version);
