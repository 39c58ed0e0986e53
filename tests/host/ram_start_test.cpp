/*
 * Checks which start of RAM boot_dt_ram_start derives from a flattened device tree, and when it
 * falls back on the guess that it is given. Small builders return lists of properties, operator+
 * joins them, make_tree turns the result into a blob, and an arena places that blob for the
 * function to read. The first test varies the contents of well-formed trees; the other two pass
 * data that is no readable tree, and trees with damage.
 */
#include "boot/ram_start.h"
#include "tests/host/fake/arena.h"
#include "tests/support/tree.h"

#include <gtest/gtest.h>
#include <libfdt.h>

namespace {

// Lies outside the bank at 0x60000000 that many cases use, so getting it back there shows that the
// tree gave no start.
constexpr uint32_t guess = 0x48000000;

// Takes the left list by value, so the lists that several cases share stay as they are.
TreeProperties operator+(TreeProperties left, const TreeProperties& right)
{
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// Without counts() in the tree, the cases expect one cell for each start and one for each size.
TreeProperties bank(std::initializer_list<uint32_t> reg, const std::string& node = "memory")
{
    return {{node, "device_type", string_value("memory")}, {node, "reg", cells(reg)}};
}

TreeProperties counts(uint32_t address_cells, uint32_t size_cells)
{
    return {{"", "#address-cells", cells({address_cells})}, {"", "#size-cells", cells({size_cells})}};
}

// The range is laid out like reg and cuts the banks down: 0x50000000 + 0x10000000 ends where the
// bank at 0x60000000 starts, so nothing is left.
TreeProperties usable_range(std::initializer_list<uint32_t> range)
{
    return {{"chosen", "orvax,usable-memory-range", cells(range)}};
}

TreeProperties usable_memory(std::initializer_list<uint32_t> banks)
{
    return {{"memory", "orvax,usable-memory", cells(banks)}};
}

TEST(RamStart, FollowsTheTree)
{
    const TreeProperties elsewhere = bank({0x60000000, 0x1000000});
    const TreeProperties around_guess = bank({0x40000000, 0x40000000});

    // A guess inside a bank stays, even if there is a lower bank; otherwise the lowest start wins,
    // rounded up to 2 MiB. Ends are exclusive: 0x40000000 + 0x8000000 is the guess itself, so that
    // bank does not hold it. A size of 0xc0000000 from 0x40000000 ends at 2^32, which would wrap
    // to 0 in 32 bits. The range at 0x160000000 would match the bank at 0x60000000 if its upper
    // cell were dropped.
    const struct {
        const char* what;
        TreeProperties tree;
        uint32_t expected;
    } cases[] = {
        {"no memory node", {}, guess},
        {"the guess lies in a bank", around_guess, guess},
        {"the guess is a bank's start", bank({0, 0x1000, guess, 1}), guess},
        {"the guess is a bank's end", bank({0x40000000, 0x8000000}), 0x40000000},
        {"a start of 0", bank({0, 0x1000}), 0},
        {"rounded up to 2 MiB", bank({0x60100000, 0x1000000}), 0x60200000},
        {"the lowest of several nodes", bank({0x80000000, 1}, "a") + elsewhere + bank({0x70000000, 1}, "z"),
         0x60000000},
        {"an empty bank", bank({0x10000000, 0, 0x60000000, 1}), 0x60000000},
        {"a trailing piece of an entry", bank({0x60000000, 1, 0x10000000}), 0x60000000},
        {"another type of device",
         elsewhere +
             TreeProperties{{"a", "device_type", string_value("memory-x")}, {"a", "reg", cells({0, 1})}},
         0x60000000},
        {"the last 2 MiB boundary", bank({0xffe00000, 1}), 0xffe00000},
        {"no boundary left", bank({0xffe00001, 1}), guess},

        {"usable memory replaces reg", around_guess + usable_memory({0x70000000, 1}), 0x70000000},
        {"also when it is empty", elsewhere + usable_memory({}), guess},

        {"two cells each", counts(2, 2) + bank({0, 0x60000000, 0, 1}), 0x60000000},
        {"a bank above 4 GiB", counts(2, 2) + bank({1, 0, 0, 1, 0, 0x60000000, 0, 1}), 0x60000000},
        {"a bank that passes 4 GiB", counts(1, 2) + bank({0x40000000, 1, 0}), guess},
        {"a bank that ends at 4 GiB", bank({0x40000000, 0xc0000000}), guess},
        {"three address cells", counts(3, 1) + bank({0, 0, 0x60000000, 1}), guess},
        {"three size cells", counts(1, 3) + bank({0x60000000, 1, 1, 1}), guess},
        {"no address cells", counts(0, 1) + elsewhere, guess},
        {"no size cells", counts(1, 0) + elsewhere, guess},
        {"a count that is too short", TreeProperties{{"", "#size-cells", "\2\2"}} + elsewhere, 0x60000000},

        {"a range outranks the guess", usable_range({0x50000000, 1}) + around_guess, 0x50000000},
        {"a bank inside the range", usable_range({0x50000000, 0x20000000}) + elsewhere, 0x60000000},
        {"a range that only touches a bank", usable_range({0x50000000, 0x10000000}) + elsewhere, guess},
        {"an empty range", usable_range({0x60000000, 0}) + elsewhere, guess},
        {"a range above 4 GiB", counts(2, 1) + usable_range({1, 0x60000000, 1}) + bank({0, 0x60000000, 1}),
         guess},
        {"a range that is too short", usable_range({0x50000000}) + elsewhere, 0x60000000},
    };

    Arena arena;
    for (const auto& c : cases)
        EXPECT_EQ(boot_dt_ram_start(guess, arena.place(make_tree(c.tree))), c.expected) << c.what;
}

TEST(RamStart, KeepsTheGuessWithoutAReadableTree)
{
    Arena arena;
    const Bytes tree = tree_with_memory(0x60000000, 0x1000000);

    EXPECT_EQ(boot_dt_ram_start(guess, nullptr), guess);
    EXPECT_EQ(boot_dt_ram_start(guess, arena.place(le(2) + le(0x54410001))), guess) << "a tag list";
    EXPECT_EQ(boot_dt_ram_start(guess, arena.place(Bytes(tree).replace(20, 4, cells({1})))), guess)
        << "version 1";
    // The extra byte in front moves an intact tree by one, so only its alignment is at fault.
    EXPECT_EQ(boot_dt_ram_start(guess, arena.place("?" + tree) + 1), guess) << "at an odd address";
}

TEST(RamStart, UsesADamagedTreeOnlyIfItIsSafeToWalk)
{
    // The lower bank comes second, so the result tells how far the tree was used: 0x50000000 for
    // both nodes, 0x60000000 for the first alone, the guess for neither.
    const Bytes tree = make_tree(bank({0x60000000, 1}, "first") + bank({0x50000000, 1}, "second"));
    const uint32_t structure = fdt_off_dt_struct(tree.data());
    const auto with_length = [&](int32_t length) {
        return with_property_length(tree, "/second", "reg", length);
    };

    // A property has 12 bytes ahead of its value, and the next tag is sought after the value. A
    // length of -12 thus leads from 12 - 12 = 0 back to the same property, without end; -1 gives
    // 11, which is aligned to 12 and lands on the value itself.
    const std::tuple<const char*, Bytes, uint32_t> cases[] = {
        {"a property that leads back to itself", with_length(-12), guess},
        {"a negative length that libfdt steps over", with_length(-1), guess},
        {"a negative length at which libfdt stops", with_length(-16), guess},
        {"a property that runs past the end", with_length(0x10000), 0x60000000},
        {"a structure block at a multiple of 2", with_gap(tree, structure, 2), guess},
        {"a structure block at a multiple of 4", with_gap(tree, structure, 4), 0x50000000},
        {"a reservation block at a multiple of 4", with_gap(tree, sizeof(fdt_header), 4), 0x50000000},
    };

    Arena arena;
    for (const auto& [what, damaged, expected] : cases)
        EXPECT_EQ(boot_dt_ram_start(guess, arena.place(damaged)), expected) << what;
}

} // namespace
