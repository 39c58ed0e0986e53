#include "stub/handoff/device_tree.h"

#include "runtime/tree_structure.h"
#include "stub/base/console.h"
#include "stub/base/system_table.h"

#include <libfdt.h>

namespace {

constexpr int root_node = 0;
constexpr uint32_t reservation_alignment = 8;

/// fdt_setprop or fdt_setprop_inplace
using Setter = int(void* tree, int node, const char* name, const void* value, int length);

/// Sets big-endian values on one node.
struct Node {
    Setter* set;
    void* tree;
    int offset;

    bool set_cell(const char* name, uint32_t value) const
    {
        const fdt32_t cell = cpu_to_fdt32(value);
        return set(tree, offset, name, &cell, sizeof cell) == 0;
    }

    bool set_two_cells(const char* name, uint64_t value) const
    {
        const fdt64_t cells = cpu_to_fdt64(value);
        return set(tree, offset, name, &cells, sizeof cells) == 0;
    }
};

bool set_memory_map(const Node& chosen, uint64_t start, uint32_t size, uint32_t descriptor_size,
                    uint32_t version)
{
    return chosen.set_two_cells("orvax,uefi-mmap-start", start) &&
           chosen.set_cell("orvax,uefi-mmap-size", size) &&
           chosen.set_cell("orvax,uefi-mmap-desc-size", descriptor_size) &&
           chosen.set_cell("orvax,uefi-mmap-desc-ver", version);
}

/// libfdt checks neither that the reservation block is aligned nor that it ends. It would fault in the first
/// case, already in fdt_num_mem_rsv, and copy without bound in the second.
bool has_sound_blocks(const void* tree)
{
    return fdt_off_mem_rsvmap(tree) % reservation_alignment == 0 && fdt_num_mem_rsv(tree) >= 0 &&
           check_tree_structure(tree) == TreeStructure::sound;
}

bool copy_tree(void* tree, const void* source, uint32_t source_size)
{
    if (fdt_check_header(source) != 0) {
        stub_print(LEVEL_ERROR "ERROR: Device Tree header not valid!\n");
        return false;
    }
    if (source_size != 0 && source_size < total_size_of(source)) {
        stub_print(LEVEL_ERROR "ERROR: Truncated device tree! foo!\n");
        return false;
    }
    return has_sound_blocks(source) && fdt_open_into(source, tree, device_tree_capacity) == 0;
}

bool create_tree(void* tree)
{
    if (fdt_create_empty_tree(tree, device_tree_capacity) != 0)
        return false;

    const Node root = {fdt_setprop, tree, fdt_path_offset(tree, "/")};
    root.set_cell("#address-cells", 2);
    root.set_cell("#size-cells", 2);
    return true;
}

bool fill_chosen(void* tree, const char* command_line)
{
    int offset = fdt_subnode_offset(tree, root_node, "chosen");
    if (offset < 0)
        offset = fdt_add_subnode(tree, root_node, "chosen");
    if (offset < 0)
        return false;

    // An empty line leaves the source tree's own "bootargs" in force.
    const auto length = static_cast<int>(strlen(command_line));
    if (length > 0 && fdt_setprop(tree, offset, "bootargs", command_line, length + 1) != 0)
        return false;

    const Node chosen = {fdt_setprop, tree, fdt_subnode_offset(tree, root_node, "chosen")};
    return chosen.set_two_cells("orvax,uefi-system-table", address_of(stub_system_table)) &&
           set_memory_map(chosen, UINT64_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX);
}

} // namespace

uint32_t total_size_of(const void* tree)
{
    return fdt32_to_cpu(static_cast<const fdt_header*>(tree)->totalsize);
}

const void* stub_find_firmware_device_tree(uint32_t& size)
{
    const void* const tree = stub_find_config_table(efi::EFI_DTB_TABLE_GUID);
    if (!tree)
        return nullptr;

    if (fdt_check_header(tree) != 0) {
        stub_print(LEVEL_ERROR "ERROR: Invalid header detected on UEFI supplied FDT, ignoring ...\n");
        return nullptr;
    }
    size = total_size_of(tree);
    return tree;
}

bool build_device_tree(void* tree, const void* source, uint32_t source_size, const char* command_line)
{
    if (!(source ? copy_tree(tree, source, source_size) : create_tree(tree)))
        return false;

    // On this road the UEFI memory map alone says what is reserved.
    for (int entry = fdt_num_mem_rsv(tree) - 1; entry >= 0; --entry)
        fdt_del_mem_rsv(tree, entry);

    if (!fill_chosen(tree, command_line))
        return false;

    fdt_pack(tree);
    return true;
}

bool describe_memory_map(void* tree, stub_memory_map& map)
{
    const Node chosen = {fdt_setprop_inplace, tree, fdt_path_offset(tree, "/chosen")};
    return chosen.offset >= 0 && set_memory_map(chosen, address_of(map.descriptors()), map.map_bytes,
                                                map.descriptor_size, map.descriptor_version);
}
