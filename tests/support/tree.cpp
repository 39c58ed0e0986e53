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
    Bytes tree(8192, '\0');
    checked(fdt_create_empty_tree(tree.data(), static_cast<int>(tree.size())));
    checked(fdt_add_mem_rsv(tree.data(), 0x1000, 0x1000));

    // libfdt puts each new node first, so going backwards keeps the given order.
    for (auto property = properties.rbegin(); property != properties.rend(); ++property) {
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
    const Bytes value = tree_property(tree, "/chosen", name).value_or("");
    if (value.size() != width)
        throw std::runtime_error(std::string(name) + " has " + std::to_string(value.size()) + " bytes");
    return read_le(Bytes(value.rbegin(), value.rend()), 0, width);
}
