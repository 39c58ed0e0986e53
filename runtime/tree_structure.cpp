/*
 * Walks a device tree's structure block from tag to tag, looking at each property's length before
 * libfdt gets to step over it.
 */
#include "runtime/tree_structure.h"

#include <libfdt.h>

namespace {

/// Reads the tag itself, because fdt_next_tag reports some negative lengths as an ordinary error.
bool has_negative_length(const void* tree, int offset)
{
    // Null means that the tag and the length cannot both be read. That is left to fdt_next_tag to
    // judge.
    const auto* property = static_cast<const struct fdt_property*>(
        fdt_offset_ptr(tree, offset, offsetof(struct fdt_property, nameoff)));
    return property && fdt32_to_cpu(property->tag) == FDT_PROP && fdt32_to_cpu(property->len) > INT32_MAX;
}

} // namespace

TreeStructure check_tree_structure(const void* tree)
{
    if (fdt_off_dt_struct(tree) % FDT_TAGSIZE != 0)
        return TreeStructure::unsafe;

    for (int offset = 0; !has_negative_length(tree, offset);) {
        // FDT_END also stands for an error, and only the negative offset then tells the two apart.
        if (fdt_next_tag(tree, offset, &offset) == FDT_END)
            return offset >= 0 ? TreeStructure::sound : TreeStructure::broken;
    }
    return TreeStructure::unsafe;
}
