/*
 * Checks how memory is found and claimed: fetching the memory map, allocating at the lowest place
 * or below a limit, moving an image and placing the kernel. Each test gives the fake firmware its
 * regions or makes a call fail, then looks at the address returned and at the pages and blocks
 * still held. A failure must leave both the caller's address and the allocations as they were.
 */
#include "stub/handoff/placement.h"
#include "stub/services/memory_map.h"
#include "stub/services/pages.h"
#include "tests/host/fake/firmware.h"

using testing::Pair;

namespace {

constexpr uint32_t free_memory = Arena::blocks_end;

Firmware::Region free_pages(uint64_t start, uint64_t pages, uint64_t attribute = 0)
{
    return {EfiConventionalMemory, start, pages, attribute};
}

TEST(MemoryMap, HasRoomToGrowAndLeavesNothingOnFailure)
{
    Firmware firmware;
    stub_memory_map* map;

    firmware.fail("GetMemoryMap");
    EXPECT_EQ(stub_fetch_memory_map(map, true), EFI_LOAD_ERROR);
    // The first call only asks for the size, and its failure becomes EFI_LOAD_ERROR. The second
    // one fills the map, and its own status is passed on.
    firmware.fail("GetMemoryMap", EFI_DEVICE_ERROR, 2);
    EXPECT_EQ(stub_fetch_memory_map(map, true), EFI_DEVICE_ERROR);
    // The table is installed before it is filled, so it has to be removed before its block is
    // freed, or the firmware would keep a pointer to freed memory.
    EXPECT_THAT(firmware.calls_from("InstallTable"),
                ElementsAre("InstallTable", "GetMemoryMap", "RemoveTable", "FreePool"));

    ASSERT_EQ(stub_fetch_memory_map(map, true), EFI_SUCCESS);
    const auto [type, record] = firmware.table_block(guid::memory_map);
    EXPECT_EQ(type, EfiACPIReclaimMemory);
    // A header of 24 bytes, the 4 descriptors there are and 32 spare ones of 48 bytes each, as the
    // map can grow after it was measured.
    EXPECT_EQ(record.size(), 24 + (4 + 32) * 48);
    EXPECT_EQ(record.substr(0, 12), le(4 * 48) + le(48) + le(1));
    EXPECT_EQ(read_le(record, 16), (4 + 32) * 48);
    EXPECT_EQ(read_le(record, 24 + 8, 8), Arena::start);
}

TEST(Pages, TheLowestAreThoseOfTheFirstBlockThatFits)
{
    const Firmware::Region last_resort = free_pages(0x90000000, 16);
    // 4097 bytes take two pages. From 0x10001000, five pages reach 0x10006000, so aligning to
    // 0x10004000 leaves exactly two, while four pages leave one and the search moves on. A block
    // at 0xffffe000 ends at 4 GiB exactly, a sum that no longer fits in 32 bits.
    const struct {
        const char* what;
        Firmware::Region first;
        uint32_t alignment;
        uint32_t lowest;
        uint32_t expected;
    } cases[] = {
        {"the map's order counts", free_pages(0xa0000000, 2), 0, 0, 0xa0000000},
        {"address 0", free_pages(0, 2), 1, 0, 0},
        {"a lowest address inside", free_pages(0x10000000, 8), 0, 0x10001001, 0x10002000},
        {"aligned", free_pages(0x10001000, 5), 0x4000, 0, 0x10004000},
        {"no room once aligned", free_pages(0x10001000, 4), 0x4000, 0, 0x90000000},
        {"too small", free_pages(0x10000000, 1), 0, 0, 0x90000000},
        {"in use", {EfiLoaderData, 0x10000000, 16}, 0, 0, 0x90000000},
        {"hot-pluggable", free_pages(0x10000000, 16, 0x100000), 0, 0, 0x90000000},
        {"ends at 4 GiB", free_pages(0xffffe000, 16), 0, 0, 0xffffe000},
        {"would end above 4 GiB", free_pages(0xfffff000, 16), 0, 0, 0x90000000},
    };
    for (const auto& c : cases) {
        Firmware firmware;
        firmware.regions = {c.first, last_resort};
        // Neither 0 nor a page address, so a result of 0 is seen to have been written.
        uint32_t address = 1;
        EXPECT_EQ(stub_alloc_lowest(4097, c.alignment, address, c.lowest), EFI_SUCCESS) << c.what;
        EXPECT_EQ(address, c.expected) << c.what;
        EXPECT_THAT(firmware.pages, ElementsAre(Pair(c.expected, 8192))) << c.what;
        EXPECT_THAT(firmware.loose_blocks(), IsEmpty());
    }

    Firmware firmware;
    firmware.regions = {free_pages(0x10000000, 2), last_resort};
    firmware.fail("AllocatePages");
    uint32_t address;
    EXPECT_EQ(stub_alloc_lowest(1, 0, address, 0), EFI_SUCCESS);
    EXPECT_EQ(address, 0x90000000) << "a refused block is passed over";
}

TEST(Pages, BelowALimitEndOnAPageBoundary)
{
    Firmware firmware;
    uint32_t address;
    // The limit is the last address allowed and is lowered to the last byte of a page: 0x46000000
    // covers one byte of its page, which leaves 0x45ffffff.
    for (auto [limit, asked] :
         {std::pair{0xffffffffu, 0xffffffffu}, {0x46000000, 0x45ffffff}, {0x44000fff, 0x44000fff}}) {
        EXPECT_EQ(stub_alloc_pages_below(1, address, limit), EFI_SUCCESS);
        EXPECT_EQ(firmware.highest_address_asked, asked);
        // Freeing 0 bytes does nothing, so the page is still there for the next call.
        stub_free_pages(0, address);
        stub_free_pages(1, address);
    }
    EXPECT_TRUE(firmware.holds_nothing_loose());
}

TEST(Pages, ASizeNear4GiBDoesNotWrapToNone)
{
    Firmware firmware;
    uint32_t address = 1;
    // Rounded up to pages in 32 bits, 0xfffff001 + 0xfff wraps to 0 and would pass as a request
    // for nothing.
    EXPECT_EQ(stub_alloc_pages_below(0xfffff001, address, highest_address), EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(stub_alloc_lowest(0xffffffff, 0, address, 0), EFI_NOT_FOUND);
    EXPECT_EQ(address, 1);
    EXPECT_TRUE(firmware.holds_nothing_loose());
}

TEST(Pages, AnImageMovesToThePreferredPlaceOrTheLowest)
{
    Firmware firmware;
    constexpr uint32_t preferred = free_memory + MiB;
    const uint32_t original = address_of(firmware.arena.place("image"));

    // The first round takes the preferred place, so the second finds it in use and goes to the
    // first 64 KiB boundary above the minimum.
    for (uint32_t expected : {preferred, free_memory + 0x10000}) {
        uint32_t address = original;
        EXPECT_EQ(stub_move_image(&address, 5, 5000, preferred, 0x10000, free_memory + 1), EFI_SUCCESS);
        EXPECT_EQ(address, expected);
        EXPECT_EQ(bytes_at(address, 5), "image");
        EXPECT_EQ(firmware.pages[expected], 8192);
    }

    uint32_t address = original;
    EXPECT_EQ(stub_move_image(nullptr, 5, 5, 0, 0, 0), EFI_INVALID_PARAMETER);
    EXPECT_EQ(stub_move_image(&address, 0, 5, 0, 0, 0), EFI_INVALID_PARAMETER);
    EXPECT_EQ(stub_move_image(&address, 5, 4, 0, 0, 0), EFI_INVALID_PARAMETER);
    EXPECT_EQ(stub_move_image(&address, 5, 1024 * MiB, 0, 0, 0), EFI_NOT_FOUND);
    EXPECT_EQ(address, original);
    EXPECT_EQ(firmware.take_console(), line("ERROR: Failed to allocate usable memory for kernel."));
}

TEST(KernelPlacement, KeepsExactlyTheRegion)
{
    // The region kept starts 0x3000 above the base, so a block from 0x80003000 can still use base
    // 0x80000000. One from 0x80004000 starts too late, and the base goes up to the next 2 MiB
    // boundary.
    const struct {
        uint32_t block;
        uint32_t base;
        std::string message;
    } cases[] = {
        {0x80000000, 0x80000000},
        {0x80003000, 0x80000000},
        {0x80004000, 0x80200000, line("Free memory starts at 0x80004000, setting kernel_base to 0x80200000")},
        {0xfde00000, 0xfde00000},
    };
    for (const auto& c : cases) {
        Firmware firmware;
        // 32 MiB for the region and 2 MiB for the alignment. The last block ends at 4 GiB exactly.
        firmware.regions = {free_pages(c.block, 34 * MiB / EFI_PAGE_SIZE)};

        KernelPlacement kernel;
        ASSERT_EQ(stub_place_kernel(kernel), EFI_SUCCESS);
        EXPECT_THAT(kernel, testing::FieldsAre(c.base + 0x8000, 0, c.base + 0x3000, 32 * MiB));
        EXPECT_THAT(firmware.pages, ElementsAre(Pair(c.base + 0x3000, 32 * MiB)));
        EXPECT_EQ(firmware.take_console(), c.message);
    }
}

} // namespace
