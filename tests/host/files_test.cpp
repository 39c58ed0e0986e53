/*
 * Checks how the stub finds file names in its load options, reads those files and joins them in
 * one allocation. Most tests build a Machine, which has two volumes, and call load(), which turns
 * the outcome into either the joined bytes or a status text. They then compare the console's text
 * or the recorded firmware calls, so messages and cleanup are tested along with the result.
 */
#include "stub/options/files.h"
#include "tests/host/fake/devices.h"

namespace {

// Of odd length, so that the nodes behind it are not aligned.
const Bytes other_disk = path_node(1, 1, "pci");

// Both volumes have a file for the path "a" but with different contents, so the bytes show which
// volume was read.
struct Machine {
    Machine()
    {
        own.files = {{u"a", {noise(5000)}}, {u"b", {noise(3000)}},   {u"c", {noise(200)}},
                     {u"empty", {}},        {u"dir\\a", {"nested"}}, {u"t\tab", {"tab"}}};
        other.files = {{u"\\a", {"other"}}};
    }

    /// The loaded bytes, or "status" and the failure. It frees the pages, and checks that nothing else is
    /// left.
    Bytes load(std::u16string_view options, uint32_t soft_limit = highest_address,
               uint32_t hard_limit = highest_address)
    {
        // A default string_view has a null pointer and leaves the load options unset. An empty
        // literal is not null, and is set as empty options.
        if (options.data())
            firmware.set_options(options);
        // The 1 marks an output that was not written. EFI_NOT_READY must set both to 0, and any
        // other failure must leave both alone.
        uint32_t address = 1, size = 1;
        const Status status =
            stub_load_option_files(firmware.image, u"f=", 4, soft_limit, hard_limit, &address, &size);

        Bytes result = "status " + hex(static_cast<uint32_t>(status));
        if (failed(status)) {
            EXPECT_EQ(address, status == EFI_NOT_READY ? 0 : 1);
            EXPECT_EQ(size, address);
        } else {
            result = bytes_at(address, size);
            // The allocation must start at `address` and be no larger than needed: 8000 bytes take
            // 8192. For any other address the lookup inserts a 0, which fails the comparison.
            EXPECT_EQ(firmware.pages[address], round_up(size, EFI_PAGE_SIZE));
            firmware.pages.erase(address);
        }
        EXPECT_TRUE(firmware.holds_nothing_loose());
        return result;
    }

    // Declared first, because each volume adds itself to the current firmware when it is made.
    Firmware firmware;
    Volume own;
    Volume other{other_disk};
};

// EFI_NOT_READY: no file was named, or those named had no bytes.
const Bytes nothing = "status 80000006";
const Bytes load_error = "status 80000001";

TEST(OptionFiles, AreFoundAnywhereAndJoinedInOrder)
{
    // The most characters that a name may have. In the last case the name is cut there and the
    // search goes on right behind it, so "nn" is passed over and "f=c" still counts.
    const std::u16string longest(255, 'n');
    const std::pair<std::u16string, Bytes> cases[] = {
        {u"", nothing},
        {u"g=a f=", nothing},
        {u"f=empty", nothing},
        {u"f=b f=empty f=a", noise(3000) + noise(5000)},
        {u"f=\\a\nf=b\0f=c"s, noise(5000) + noise(3000) + noise(200)},
        {u"xf=//\\c", noise(200)},
        {u"f=dir/a f=t\tab", "nestedtab"},
        {u"f=" + longest + u"nnf=c", "long" + noise(200)},
    };
    for (const auto& [options, expected] : cases) {
        Machine machine;
        machine.own.files[longest] = {"long"};
        EXPECT_TRUE(machine.load(options) == expected) << testing::PrintToString(options);
        EXPECT_EQ(machine.firmware.take_console(), "");
    }
}

TEST(OptionFiles, NeedNoLoadOptionsButNeedBothOutputs)
{
    Machine machine;
    // A size without a pointer: the options must count as absent, and not be read from null.
    machine.firmware.image.LoadOptionsSize = 100;
    EXPECT_EQ(machine.load({}), nothing);

    uint32_t output;
    EXPECT_EQ(stub_load_option_files(machine.firmware.image, u"f=", 4, 0, 0, &output, nullptr),
              EFI_INVALID_PARAMETER);
    EXPECT_EQ(stub_load_option_files(machine.firmware.image, u"f=", 4, 0, 0, nullptr, &output),
              EFI_INVALID_PARAMETER);
}

TEST(OptionFiles, MoveOnlyWhenTheyNeedAnotherPage)
{
    Machine machine;
    // The first file's 5000 bytes take two pages, or 8192 bytes. The second brings the total to
    // 8000, which still fits. The third makes it 8200, so a third page is needed and everything
    // moves once.
    machine.load(u"f=a f=b f=c");
    EXPECT_EQ(machine.firmware.count("AllocatePages"), 2);
}

TEST(OptionFiles, PassTheSoftLimitOnlyForWantOfRoom)
{
    Machine machine;
    EXPECT_EQ(machine.load(u"f=dir/a", 0x44000000, 0x46000000), "nested");
    // The request names the last usable address, hence one less than the limit. Below 0x10000000
    // there is no free memory, so the second load ends up asking with the hard limit.
    EXPECT_EQ(machine.firmware.highest_address_asked, 0x43ffffff);
    EXPECT_EQ(machine.load(u"f=dir/a", 0x10000000, 0x46000000), "nested");
    EXPECT_EQ(machine.firmware.highest_address_asked, 0x45ffffff);

    // Only the next call fails, so a second try would succeed. The status shows that none was made
    // for an error other than lack of room.
    machine.firmware.fail("AllocatePages", EFI_NOT_FOUND);
    EXPECT_EQ(machine.load(u"f=dir/a", 0x44000000, 0x46000000), "status 8000000e");
}

TEST(OptionFiles, ComeFromTheDeviceThatTheirNameSpellsOut)
{
    const std::u16string longest(255, 'n');
    const auto unexpected = [](const char* type) {
        return line("WARNING: Unexpected device path node type: "s + type);
    };
    // A path that leads to no file is an error once its device is found. The broken node gives its
    // length as 3, less than its own header of 4 bytes.
    const struct {
        const char* what;
        Bytes nodes;
        Bytes result;
        std::string message;
    } cases[] = {
        {"a file", other_disk + file_node(u"/a"), "other"},
        {"no NUL", other_disk + path_node(4, 4, utf16_bytes(u"\\a")), "other"},
        {"too long", other_disk + file_node(longest + u"nnn"), "long"},
        {"no such device", path_node(1, 1, "usb") + file_node(u"\\a"), "own"},
        {"a whole disk", other_disk, load_error, unexpected("(7f, ff)")},
        {"a broken length", other_disk + from_hex("04 04 0300"), load_error, unexpected("(4, 4)")},
    };
    for (const auto& c : cases) {
        Machine machine;
        PathConverter converter;
        converter.paths[u"Disk(1)"] = c.nodes;
        // Read when no device matches: the option's text is then itself a file name on the image's
        // volume.
        machine.own.files[u"Disk(1)"] = {"own"};
        machine.other.files[longest] = {"long"};

        EXPECT_EQ(machine.load(u"f=Disk(1)"), c.result) << c.what;
        EXPECT_EQ(machine.firmware.take_console(), c.message) << c.what;
    }
}

TEST(OptionFiles, FallBackToTheImagesVolume)
{
    Machine machine;
    machine.load(u"f=a f=b");
    EXPECT_EQ(machine.firmware.count("LocateProtocol"), 2) << "a missing converter is sought for each name";

    PathConverter converter;
    machine.firmware.fail("ConvertTextToDevicePath");
    EXPECT_EQ(machine.load(u"f=dir/a"), "nested");

    converter.paths[u"Disk(1)"] = other_disk + file_node(u"dir/a");
    // EFI_UNSUPPORTED from the named device leads on to the image's volume. The other failure,
    // further down, ends the load.
    machine.firmware.fail("OpenVolume", EFI_UNSUPPORTED);
    EXPECT_EQ(machine.load(u"f=Disk(1)"), "nested") << "with the path from the device path";
    // Two searches came from the first load. The third found the converter, which was kept for the
    // next load.
    EXPECT_EQ(machine.firmware.count("LocateProtocol"), 3);

    machine.firmware.fail("OpenVolume");
    EXPECT_EQ(machine.load(u"f=Disk(1)"), "status 80000007");
    EXPECT_EQ(machine.firmware.take_console(),
              line("ERROR: Failed to open volume") + line("ERROR: Failed to open volume"));
}

TEST(OptionFiles, AFailureOnTheSecondLosesTheFirstToo)
{
    const std::tuple<const char*, const char*, Names> cases[] = {
        {"HandleProtocol", "handle fs_proto", {"FreePages"}},
        {"OpenVolume", "open volume", {"FreePages"}},
        {"Open", "open file: a", {"CloseVolume", "FreePages"}},
        {"GetInfo", "get file info", {"CloseFile", "CloseVolume", "FreePages"}},
        {"AllocatePages", "allocate memory for files", {"CloseFile", "CloseVolume", "FreePages"}},
        {"Read", "read file", {"CloseFile", "CloseVolume", "FreePages"}},
    };
    for (const auto& [call, action, cleanup] : cases) {
        Machine machine;
        // The second call belongs to "a", when "c" already holds a page. That page has to be freed
        // in each case. For AllocatePages it is the move to two pages that fails, as 200 and 5000
        // bytes exceed one.
        machine.firmware.fail(call, EFI_DEVICE_ERROR, 2);
        EXPECT_EQ(machine.load(u"f=c f=a"), "status 80000007") << call;
        EXPECT_EQ(machine.firmware.take_console(), line("ERROR: Failed to "s + action));
        // What follows the error message is the cleanup, innermost first.
        EXPECT_EQ(machine.firmware.calls_from("OutputString"), cleanup);
    }
}

TEST(OptionFiles, SizesThatCannotBeTrueAreRefused)
{
    const std::string no_memory = line("ERROR: Failed to allocate memory for files");
    const std::string no_read = line("ERROR: Failed to read file");
    // "a" has put 5000 bytes in front. Cut to 32 bits, 0x100000005 would pass for the true length
    // of 5, and 0xfffff000 plus 5000 would wrap to 904. A claim of 6 bytes is found out only by
    // reading, as there are just 5.
    const std::tuple<Volume::File, Bytes, std::string> cases[] = {
        {{"12345", 0x100000005}, "status 80000009", no_memory},
        {{"12345", 0xfffff000}, "status 80000009", no_memory}, // only the total is too large, and wraps
        {{"12345", UINT64_MAX - 100}, "status 80000009", no_memory},
        {{"12345", 6}, load_error, no_read},
        {{"12345", 5, 1}, load_error, no_read},
    };
    for (const auto& [file, result, message] : cases) {
        Machine machine;
        machine.own.files[u"odd"] = file;
        EXPECT_EQ(machine.load(u"f=a f=odd"), result);
        EXPECT_EQ(machine.firmware.take_console(), message);
    }
}

} // namespace
