// What libfdt takes on trust in a device tree's structure block. Both roads ask before they let it walk one.
#pragma once

enum class TreeStructure {
    sound,
    broken, ///< libfdt reads it up to the damage, and reports an error there
    unsafe, ///< libfdt could loop for ever, read outside the tree or take an alignment fault
};

/// Walks the block from tag to tag. It is unsafe if it is not at a multiple of 4, or if the walk meets a
/// property whose length is negative. The tree must be aligned and have its magic; the rest of its header may
/// be unchecked.
TreeStructure check_tree_structure(const void* tree);
