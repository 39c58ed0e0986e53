#include "boot/ram_start.h"

#include "runtime/address.h"
#include "runtime/tree_structure.h"

#include <libfdt.h>

#include <algorithm>
#include <optional>
#include <span>

namespace {

constexpr uint32_t tree_alignment = 8;
constexpr uint32_t ram_start_alignment = 2 * MiB;
constexpr uint32_t highest_ram_start = 0 - ram_start_alignment;

/// The whole cells of a property. data() is null only if the property is missing.
using Cells = std::span<const uint32_t>;

Cells property(const void* tree, int node, const char* name)
{
    int length = 0;
    const void* value = node < 0 ? nullptr : fdt_getprop(tree, node, name, &length);
    if (!value)
        return {};
    return {static_cast<const uint32_t*>(value), static_cast<size_t>(std::max(length, 0)) / sizeof(uint32_t)};
}

struct Range {
    uint32_t start;
    uint64_t end;
};

/// How the tree writes an address and a size.
struct EntryFormat {
    uint32_t address_cells;
    uint32_t size_cells;

    bool supported() const
    {
        return address_cells >= 1 && address_cells <= 2 && size_cells >= 1 && size_cells <= 2;
    }
    uint32_t cells() const { return address_cells + size_cells; }

    /// The first entry, unless it is empty or starts above 4 GiB.
    std::optional<Range> read(Cells entry) const
    {
        const uint64_t address = boot_dt_read_cells(entry.data(), address_cells);
        const uint64_t size = boot_dt_read_cells(entry.data() + address_cells, size_cells);
        if (size == 0 || address >= address_space_end)
            return std::nullopt;
        return Range{static_cast<uint32_t>(address), address + size};
    }
};

bool is_device_tree(const void* boot_data)
{
    // libfdt refuses a misaligned tree, but only after some of its functions have loaded words from it.
    return boot_data && address_of(boot_data) % tree_alignment == 0 && fdt_magic(boot_data) == FDT_MAGIC;
}

Cells memory_banks(const void* tree, int node)
{
    const auto* type = static_cast<const char*>(fdt_getprop(tree, node, "device_type", nullptr));
    if (!type || strcmp(type, "memory") != 0)
        return {};

    const Cells usable = property(tree, node, "orvax,usable-memory");
    return usable.data() ? usable : property(tree, node, "reg");
}

} // namespace

uint64_t boot_dt_read_cells(const uint32_t* cells, uint32_t count)
{
    const uint64_t first = fdt32_ld(cells);
    return count == 2 ? first << 32 | fdt32_ld(cells + 1) : first;
}

uint32_t boot_dt_root_cells(const void* tree, const char* name)
{
    const Cells value = property(tree, fdt_path_offset(tree, "/"), name);
    return value.empty() ? 1 : static_cast<uint32_t>(boot_dt_read_cells(value.data(), 1));
}

uint32_t boot_dt_ram_start(uint32_t guess, const void* tree)
{
    // In a tree that is merely broken, the banks before the damage decide.
    if (!is_device_tree(tree) || check_tree_structure(tree) == TreeStructure::unsafe)
        return guess;

    const EntryFormat format = {.address_cells = boot_dt_root_cells(tree, "#address-cells"),
                                .size_cells = boot_dt_root_cells(tree, "#size-cells")};
    if (!format.supported())
        return guess;

    std::optional<Range> usable;
    const Cells range = property(tree, fdt_path_offset(tree, "/chosen"), "orvax,usable-memory-range");
    if (range.size() >= format.cells()) {
        usable = format.read(range);
        if (!usable)
            return guess;
    }

    uint32_t lowest = UINT32_MAX;
    for (int node = fdt_next_node(tree, -1, nullptr); node >= 0; node = fdt_next_node(tree, node, nullptr)) {
        Cells banks = memory_banks(tree, node);
        for (; banks.size() >= format.cells(); banks = banks.subspan(format.cells())) {
            std::optional<Range> bank = format.read(banks);
            if (!bank)
                continue;

            if (usable) {
                bank->start = std::max(bank->start, usable->start);
                if (bank->start >= std::min(bank->end, usable->end))
                    continue;
            } else if (bank->start <= guess && guess < bank->end) {
                return guess;
            }
            lowest = std::min(lowest, bank->start);
        }
    }

    // Either no bank was found, or no boundary is left above it.
    if (lowest > highest_ram_start)
        return guess;
    return round_up(lowest, ram_start_alignment);
}
