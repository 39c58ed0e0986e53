// The device tree that the kernel gets.
#pragma once

#include "runtime/address.h"
#include "stub/services/memory_map.h"

inline constexpr uint32_t device_tree_capacity = 2 * MiB;

/// From the header, which must have been checked.
uint32_t total_size_of(const void* tree);

/// The firmware's tree and its size, or null if it has none with a valid header.
const void* stub_find_firmware_device_tree(uint32_t& size);

/// Builds a packed tree in `tree`, from a copy of `source` or, if that is null, from nothing. Its /chosen
/// gets the command line, the system table and placeholders for the memory map.
bool build_device_tree(void* tree, const void* source, uint32_t source_size, const char* command_line);

/// Fills in the placeholders. It calls no firmware and moves nothing.
bool describe_memory_map(void* tree, stub_memory_map& map);
