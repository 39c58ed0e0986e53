// The device tree, the exit and the virtual map, seen through whole boots.

#include "tests/host/fake/devices.h"
#include "tests/support/tree.h"

#include <libfdt.h>

using testing::EndsWith;

namespace {

const std::string exiting = line("Exiting boot services...");
const std::string no_tree = line("ERROR: Unable to construct new device tree.");
const std::string no_exit = line("ERROR: Exit boot services failed.");
const std::string last_line = line("ERROR: Failed to update FDT and exit boot services");

// The source property tells the tests which tree a boot ended up with, and the two properties in
// chosen show what is replaced and what is kept.
Bytes tree_from(const std::string& source)
{
    return make_tree(
        {{"", "source", source}, {"chosen", "bootargs", string_value("its own")}, {"chosen", "kept", "yes"}});
}

/// VirtualStart of each runtime descriptor.
std::vector<uint64_t> virtual_starts(const Bytes& map)
{
    std::vector<uint64_t> starts;
    // Steps by the firmware's descriptor size, which may be larger than the structure. Offset 32
    // holds the attributes, whose top bit is EFI_MEMORY_RUNTIME, and offset 16 holds VirtualStart.
    for (size_t offset = 0; offset < map.size(); offset += Firmware::descriptor_size) {
        if (read_le(map, offset + 32, 8) >> 63)
            starts.push_back(read_le(map, offset + 16, 8));
        else
            EXPECT_EQ(read_le(map, offset + 16, 8), 0) << "other descriptors keep the firmware's values";
    }
    return starts;
}

/// The memory map as the kernel finds it, which has to be the installed table's.
Bytes final_map(const Firmware& firmware)
{
    // value() throws when the kernel was never entered, so this is for boots that succeeded.
    const void* const tree = firmware.handover.value().tree;
    const uint64_t start = chosen_number(tree, "orvax,uefi-mmap-start", 8);
    const uint64_t size = chosen_number(tree, "orvax,uefi-mmap-size", 4);
    // The tree has to point into the installed table itself: its header takes 24 bytes and starts
    // with the size of the map, and the descriptors follow.
    EXPECT_EQ(start, address_of(firmware.table(guid::memory_map)) + 24);
    EXPECT_EQ(size, read_le(firmware.table_block(guid::memory_map).contents, 0));
    EXPECT_EQ(chosen_number(tree, "orvax,uefi-mmap-desc-size", 4), Firmware::descriptor_size);
    EXPECT_EQ(chosen_number(tree, "orvax,uefi-mmap-desc-ver", 4), 1);
    return bytes_at(start, size);
}

Firmware::Region runtime_region(uint64_t start, uint64_t pages)
{
    return {6, start, pages, EFI_MEMORY_RUNTIME | 0xf};
}

TEST(DeviceTree, IsTheFirmwaresWithChosenFilledIn)
{
    // A command line replaces the tree's own bootargs and is converted from UTF-16 to UTF-8. An
    // empty one leaves them as they were.
    for (const auto& [options, bootargs] : {std::pair{u"é \"x y\"", "é \"x y\""}, {u"", "its own"}}) {
        Firmware firmware;
        firmware.set_options(options);
        firmware.add_table(guid::device_tree, tree_from("firmware"));
        ASSERT_EQ(firmware.boot(), EFI_SUCCESS);

        const auto [kernel, tree, size] = *firmware.handover;
        EXPECT_EQ(kernel, Arena::blocks_end + 0x8000);
        EXPECT_EQ(size, fdt_totalsize(tree));
        EXPECT_LT(size, 1000) << "it is packed";
        EXPECT_EQ(fdt_num_mem_rsv(tree), 0);
        EXPECT_EQ(tree_property(tree, "/chosen", "bootargs"), string_value(bootargs));
        EXPECT_EQ(tree_property(tree, "/chosen", "kept"), "yes");
        EXPECT_EQ(chosen_number(tree, "orvax,uefi-system-table", 8), address_of(&firmware.system));
        // The changes go into a copy, so the firmware's own tree still has its first contents.
        EXPECT_EQ(firmware.table_block(guid::device_tree).contents, tree_from("firmware"));
        EXPECT_THAT(firmware.take_console(), EndsWith(line("Using DTB from configuration table") + exiting));
    }
}

TEST(DeviceTree, IsGeneratedWhenTheFirmwaresIsBroken)
{
    Firmware firmware;
    firmware.add_table(guid::device_tree, Bytes(64, 'x'));
    ASSERT_EQ(firmware.boot(), EFI_SUCCESS);

    const void* const tree = firmware.handover->tree;
    EXPECT_EQ(tree_property(tree, "/", "#address-cells"), cells({2}));
    EXPECT_EQ(tree_property(tree, "/", "#size-cells"), cells({2}));
    // There is no command line and an empty tree has no bootargs to inherit, so the property is
    // absent and not just empty.
    EXPECT_EQ(tree_property(tree, "/chosen", "bootargs"), std::nullopt);
    EXPECT_THAT(firmware.take_console(),
                EndsWith(line("ERROR: Invalid header detected on UEFI supplied FDT, ignoring ...") +
                         line("Generating empty DTB") + exiting));
}

TEST(DeviceTree, ComesFromAFileOnlyWhenSecureBootIsOff)
{
    const std::string refused =
        line("ERROR: Ignoring DTB from command line.") + line("Using DTB from configuration table");
    // One zero byte is the only value here that lets the file in. The longer value in the last
    // case counts as Secure Boot being on, so doubt leads to a refusal. The s suffix matters:
    // without it the literal would end at its zero byte and be empty.
    const std::tuple<Bytes, const char*, std::string> cases[] = {
        {"\0"s, "file", line("Using DTB from command line")},
        {"\1", "firmware", refused},
        {"unreadable", "firmware", refused},
    };
    for (const auto& [secure_boot, source, messages] : cases) {
        Firmware firmware;
        Volume volume;
        // A file may be longer than the size in its header. One that is shorter is refused, as the
        // test of bad files shows.
        volume.files[u"tree"] = {tree_from("file") + "trailing bytes"};
        firmware.set_options(u"dtb=tree");
        firmware.set_variable(u"SecureBoot", guid::global_variable, secure_boot);
        firmware.add_table(guid::device_tree, tree_from("firmware"));

        ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
        EXPECT_EQ(tree_property(firmware.handover->tree, "/", "source"), source);
        // The bool compares as 0 or 1: a refused file is not even opened.
        EXPECT_EQ(firmware.count("Open"), source == "file"s);
        EXPECT_THAT(firmware.take_console(), EndsWith(messages + exiting));
    }
}

TEST(DeviceTree, ABadFileEndsTheBoot)
{
    const Bytes good = tree_from(Bytes(300, 'x'));
    // Works on a copy and overwrites one big-endian word of the header. Offset 4 is the total
    // size, 16 the offset of the reservation block, 32 the size of the strings and 36 the size of
    // the structure block.
    const auto with_word = [&](size_t offset, uint32_t word) {
        return Bytes(good).replace(offset, 4, cells({word}));
    };
    // The zeros make the file as long as its header claims. Without them it would be turned away
    // as truncated and never reach the limit on size.
    const Bytes too_large = with_word(4, 3 * MiB).replace(32, 4, cells({2 * MiB})) + zeros(3 * MiB);
    // A property takes 12 bytes before its value, so a length of -12 makes the step to the next
    // tag 0 and a careless walk would never end. The last three cases break alignment, which is 8
    // bytes for the reservation block and 4 for the structure block.
    const std::pair<Bytes, std::string> cases[] = {
        {Bytes(64, 'x'), line("ERROR: Device Tree header not valid!") + no_tree},
        {good.substr(0, good.size() - 1), line("ERROR: Truncated device tree! foo!") + no_tree},
        {too_large, no_tree},
        {with_word(16, good.size() & ~7), no_tree},                    // a reservation block without an end
        {with_property_length(good, "/", "source", -12), no_tree},     // it leads back to itself
        {with_word(36, fdt_size_dt_struct(good.data()) - 4), no_tree}, // a structure block without an end
        {with_gap(good, fdt_off_mem_rsvmap(good.data()), 4), no_tree},
        {with_word(16, 0x29), no_tree}, // a reservation block that cannot even be read
        {with_gap(good, fdt_off_dt_struct(good.data()), 2), no_tree},
    };
    for (const auto& [file, messages] : cases) {
        Firmware firmware;
        Volume volume;
        volume.files[u"tree"] = {file};
        firmware.set_options(u"dtb=tree");
        // A usable tree is on offer, yet the boot fails: a bad file that was asked for is not
        // quietly replaced by the firmware's tree.
        firmware.add_table(guid::device_tree, good);

        EXPECT_EQ(firmware.boot(), EFI_LOAD_ERROR);
        EXPECT_THAT(firmware.take_console(), EndsWith(exiting + messages + last_line));
        EXPECT_TRUE(firmware.holds_nothing_loose());
    }
}

TEST(VirtualMap, PacksTheRuntimeRegionsAndKeepsTheirAlignment)
{
    Firmware firmware;
    // Neither of the two regions that stay is a runtime region, so the virtual starts below belong
    // to the five added here.
    firmware.regions.resize(2);
    for (const auto& region :
         {runtime_region(0x50001000, 3), runtime_region(0x50200000, 512), runtime_region(0x50500000, 1),
          runtime_region(0x50600000, 511), runtime_region(0x150801000, 600)})
        firmware.regions.push_back(region);
    ASSERT_EQ(firmware.boot(), EFI_SUCCESS);

    const Bytes map = final_map(firmware);
    // Each region takes whole 64 KiB units and keeps its offset within the first, so 0x50001000
    // goes to 0x20001000 and the next free unit is 0x20010000. A region that starts on a 2 MiB
    // boundary and has at least 512 pages moves up to such a boundary, here 0x20200000. The one
    // with 511 pages misses that by a page and follows at 0x20410000, and the last one starts off
    // the boundary, so it needs only 64 KiB alignment too.
    EXPECT_THAT(virtual_starts(map), ElementsAre(0x20001000, 0x20200000, 0x20400000, 0x20410000, 0x20611000));
    // The added regions are the last five descriptors, and the firmware has to be given the same
    // ones that the kernel finds.
    EXPECT_EQ(firmware.virtual_map, map.substr(map.size() - 5 * Firmware::descriptor_size));
}

TEST(VirtualMap, IsLeftOutOnRequestOrWhereUnsupported)
{
    // Bit 0x80 of the mask stands for SetVirtualAddressMap. 0x3f7f is 0x3fff without it, and
    // 0x0080 has nothing else.
    const std::tuple<const char16_t*, uint32_t, bool> cases[] = {
        {u"efi=novamap", 0x3fff, false}, {u"", 0x3f7f, false}, {u"", 0x0080, true}};
    for (const auto& [options, supported, is_set] : cases) {
        Firmware firmware;
        firmware.set_options(options);
        // Version 1, then the table's length of 2 + 2 + 4 = 8 bytes, then the mask.
        firmware.add_table(guid::runtime_properties, le(1, 2) + le(8, 2) + le(supported));
        ASSERT_EQ(firmware.boot(), EFI_SUCCESS);

        EXPECT_EQ(firmware.virtual_map.has_value(), is_set);
        // Without a virtual map the runtime regions are entered at their physical addresses.
        EXPECT_EQ(virtual_starts(final_map(firmware))[0], is_set ? 0x20001000 : 0x50001000);
        EXPECT_EQ(firmware.loose_blocks().size(), is_set ? 2 : 1)
            << "the command line, and the runtime buffer";
    }
}

TEST(VirtualMap, ARefusalIsMarkedForTheKernel)
{
    Firmware firmware;
    firmware.fail("SetVirtualAddressMap");
    ASSERT_EQ(firmware.boot(), EFI_SUCCESS);
    // Boot services are gone by the time of the refusal, so the boot goes on, and all ones in each
    // runtime descriptor tell the kernel that the addresses were not applied.
    EXPECT_THAT(virtual_starts(final_map(firmware)), ElementsAre(UINT64_MAX, UINT64_MAX));
}

TEST(Exit, RetriesWithTheNewMapAfterAStaleKey)
{
    Firmware firmware;
    firmware.before_exit = [&] {
        // The count already includes the call in progress, so the map changes before the first
        // attempt only and the second one has a valid key.
        if (firmware.count("ExitBootServices") == 1) {
            firmware.regions.insert(firmware.regions.begin(), runtime_region(0x9000000, 1));
            firmware.change_map();
        }
    };
    ASSERT_EQ(firmware.boot(), EFI_SUCCESS);

    // Between the attempts the map is fetched again and nothing is allocated, which could change
    // it once more.
    EXPECT_THAT(firmware.calls_from("ExitBootServices"),
                ElementsAre("ExitBootServices", "GetMemoryMap", "ExitBootServices", "SetVirtualAddressMap"));
    // The new region comes first and takes the unit at 0x20000000, which pushes 0x50001000 from
    // 0x20001000 to 0x20011000. Starts left over from the first map would show here.
    EXPECT_THAT(virtual_starts(final_map(firmware)), ElementsAre(0x20000000, 0x20011000, 0x20200000));
    EXPECT_EQ(virtual_starts(firmware.virtual_map.value()), virtual_starts(final_map(firmware)));
}

TEST(Exit, GivesUpOnASecondStaleKeyAndOnAnyOtherFailure)
{
    // EFI_INVALID_PARAMETER is how the firmware reports a stale key, so it alone earns a second
    // attempt.
    for (const auto& [status, attempts] : {std::pair{EFI_INVALID_PARAMETER, 2}, {EFI_DEVICE_ERROR, 1}}) {
        Firmware firmware;
        firmware.fail("ExitBootServices", status, 0);
        EXPECT_EQ(firmware.boot(), EFI_LOAD_ERROR);
        EXPECT_EQ(firmware.count("ExitBootServices"), attempts);
        EXPECT_THAT(firmware.take_console(), EndsWith(exiting + no_exit + last_line));
        EXPECT_TRUE(firmware.table(guid::memory_map));
        EXPECT_TRUE(firmware.holds_nothing_loose());
    }
}

TEST(Exit, FailsWhenTheRuntimeRegionsOutgrowTheirBuffer)
{
    // The map has 6 descriptors when the buffer is sized, and 2 of them are for the runtime services.
    for (const auto& [added, status] : {std::pair{4, EFI_SUCCESS}, {5, EFI_LOAD_ERROR}}) {
        // Four more make 2 + 4 = 6 runtime descriptors, which just fill the buffer. A seventh has
        // no room, and the boot fails rather than leave a region out.
        Firmware firmware;
        firmware.before_exit = [&, count = added] {
            for (int i = 0; i < count && firmware.count("ExitBootServices") == 1; ++i) {
                firmware.regions.push_back(runtime_region(0x60000000 + i * MiB, 1));
                firmware.change_map();
            }
        };
        EXPECT_EQ(firmware.boot(), status);
        EXPECT_EQ(firmware.virtual_map.has_value(), status == EFI_SUCCESS);
    }
}

} // namespace
