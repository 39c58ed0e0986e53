// Device trees for tests.
#pragma once

#include "tests/support/bytes.h"

#include <optional>
#include <vector>

struct TreeProperty {
    std::string node; ///< a child of the root, or "" for the root itself
    std::string name;
    Bytes value;
};
using TreeProperties = std::vector<TreeProperty>;

/// A packed tree. It has one entry in its reservation block.
Bytes make_tree(const TreeProperties& properties);

/// A tree with one-cell addresses and one bank of memory.
Bytes tree_with_memory(uint32_t start, uint32_t size);

/// Replaces the length word of a property.
Bytes with_property_length(Bytes tree, const char* path, const char* name, int32_t length);

/// Moves the block at `offset`, and those behind it, up by `gap` bytes. The header follows them.
Bytes with_gap(Bytes tree, uint32_t offset, uint32_t gap);

/// With its NUL, as a tree stores it.
Bytes string_value(const std::string& text);

std::optional<Bytes> tree_property(const void* tree, const char* path, const char* name);

/// A big-endian property of /chosen. Throws unless it has exactly `width` bytes.
uint64_t chosen_number(const void* tree, const char* name, size_t width);
