/*
 * Builds device trees with libfdt, alters them at the byte level, and reads properties back.
 * make_tree produces a packed tree, and with_property_length and with_gap each take a copy and
 * return it changed. Errors from libfdt pass through checked and become exceptions, while
 * tree_property reports a missing property as an empty optional.
 */
#include "tests/support/tree.h"

#include <libfdt.h>

namespace {

int checked(int result)
{
    if (result < 0)
        throw std::runtime_error("libfdt error " + std::to_string(result));
    return result;
}

} // namespace

Bytes make_tree(const TreeProperties& properties)
{
    // The working space. A tree that outgrows it makes a libfdt call fail, and checked throws.
    // Packing and resizing later cut off the unused rest.
    Bytes tree(8192, '\0');
    checked(fdt_create_empty_tree(tree.data(), static_cast<int>(tree.size())));
    checked(fdt_add_mem_rsv(tree.data(), 0x1000, 0x1000));

    // libfdt puts each new node first, so going backwards keeps the given order.
    for (auto property = properties.rbegin(); property != properties.rend(); ++property) {
        // An empty name gives "/", the root. The offset is looked up anew for each property,
        // because every insertion can move the nodes behind it.
        int node = fdt_path_offset(tree.data(), ("/" + property->node).c_str());
        if (node < 0)
            node = checked(fdt_add_subnode(tree.data(), 0, property->node.c_str()));
        checked(fdt_setprop(tree.data(), node, property->name.c_str(), property->value.data(),
                            static_cast<int>(property->value.size())));
    }

    checked(fdt_pack(tree.data()));
    tree.resize(fdt_totalsize(tree.data()));
    return tree;
}

Bytes tree_with_memory(uint32_t start, uint32_t size)
{
    return make_tree(
        {{"memory", "device_type", string_value("memory")}, {"memory", "reg", cells({start, size})}});
}

Bytes with_property_length(Bytes tree, const char* path, const char* name, int32_t length)
{
    int result;
    auto* property = fdt_get_property_w(tree.data(), fdt_path_offset(tree.data(), path), name, &result);
    checked(result);
    // Only the length word changes. The value keeps its bytes, so a parser that trusts the new
    // length looks for the next token elsewhere.
    property->len = cpu_to_fdt32(length);
    return tree;
}

Bytes with_gap(Bytes tree, uint32_t offset, uint32_t gap)
{
    tree.insert(offset, zeros(gap));
    // Taken after the insertion, which may have moved the string's storage.
    auto& header = *reinterpret_cast<fdt_header*>(tree.data());
    for (fdt32_t* word :
         {&header.off_mem_rsvmap, &header.off_dt_struct, &header.off_dt_strings, &header.totalsize}) {
        // With offset 0x38 and gap 8, a block at 0x28 stays and one at 0x38 moves to 0x40. The
        // total size grows by the same rule.
        if (fdt32_to_cpu(*word) >= offset)
            *word = cpu_to_fdt32(fdt32_to_cpu(*word) + gap);
    }
    return tree;
}

Bytes string_value(const std::string& text)
{
    return text + '\0';
}

std::optional<Bytes> tree_property(const void* tree, const char* path, const char* name)
{
    checked(fdt_check_header(tree));
    int length;
    const void* value = fdt_getprop(tree, fdt_path_offset(tree, path), name, &length);
    if (!value)
        return std::nullopt;
    return Bytes(static_cast<const char*>(value), length);
}

uint64_t chosen_number(const void* tree, const char* name, size_t width)
{
    // A missing property counts as empty, so it fails the width check with "0 bytes".
    const Bytes value = tree_property(tree, "/chosen", name).value_or("");
    if (value.size() != width)
        throw std::runtime_error(std::string(name) + " has " + std::to_string(value.size()) + " bytes");
    // Reversing the bytes lets read_le read a big-endian number: 00 00 00 10 becomes 10 00 00 00,
    // which is 0x10.
    return read_le(Bytes(value.rbegin(), value.rend()), 0, width);
}
