// The real image under real firmware. Every result is read from RAM as the kernel finds it.

#include "tests/machine/handoff.h"
#include "tests/support/guids.h"
#include "tests/support/tree.h"

#include <thread>

using testing::HasSubstr;
using testing::Not;

namespace {

enum class Firmware { edk2, u_boot, u_boot_in_hyp };
// The test names are looked up by the position in the list of test values, so that list, this one
// and the enum have to keep the same order.
const char* const firmware_names[] = {"Edk2", "UBoot", "UBootInHyp"};

// sha256sum prints 64 hexadecimal digits and then the file name, so the cut leaves the 32 bytes of
// the digest.
Bytes sha256(const Bytes& data)
{
    return from_hex(output_of({"sha256sum", scratch_file(data)}).substr(0, 64));
}

// One boot of the image under a firmware. A test adds its devices to `qemu` first and then calls
// one of the two start methods, which return after the run has ended and the handoff was checked.
// The other methods read what the run left in RAM, at addresses from the probe's report or the
// tree, so they need a finished run.
class UefiBoot {
public:
    explicit UefiBoot(Firmware firmware, Bytes kernel = probe_kernel())
        : image(std::move(kernel)), mode(firmware == Firmware::u_boot_in_hyp ? mode_hyp : mode_svc),
          qemu(mode == mode_hyp ? "virt,highmem=off,virtualization=on" : "virt,highmem=off", "cortex-a15"),
          firmware_(firmware)
    {
        // With snapshot=on, writes to the variables go to a temporary file, so no run changes the
        // installed file or affects the next run.
        const std::string flash = "if=pflash,format=raw,file=/usr/share/AAVMF/AAVMF32_";
        if (firmware == Firmware::edk2)
            qemu.add({"-drive", flash + "CODE.fd,readonly=on", "-drive", flash + "VARS.fd,snapshot=on"});
        else
            qemu.add({"-bios", "/usr/lib/u-boot/qemu_arm/u-boot.bin"});
    }

    void start(const std::string& options)
    {
        // EDK2 takes the image and its options from QEMU. U-Boot has to be told on its console.
        if (firmware_ == Firmware::edk2) {
            qemu.add({"-kernel", image.path, "-append", options});
            return run();
        }

        // This is 128 MiB into the board's RAM, which ends at 0x60000000. The image is put there
        // before the start, and the dialogue then stops the automatic boot and names the address
        // and size in hexadecimal, as U-Boot reads them. The last argument is the tree that U-Boot
        // itself uses.
        constexpr uint32_t address = 0x48000000;
        qemu.ram.write(address, image.file);
        run({{"Hit any key", "\n"},
             {"=> ", "setenv bootargs '" + options + "'; bootefi " + hex(address) + ":" +
                         hex(image.file.size()) + " $fdtcontroladdr\n"}});
    }

    /// From EDK2's shell, with each line of options in turn until one boots. The image is on a FAT volume
    /// that also holds these files. The volume is PCI device 5.
    void start_from_volume(const std::vector<std::string>& attempts, std::map<std::string, Bytes> files)
    {
        files["orvax.efi"] = image.file;
        // The shell runs startup.nsh by itself. An image that fails returns to the shell, which
        // goes on with the next line.
        for (const std::string& options : attempts)
            files["startup.nsh"] += "fs0:\\orvax.efi " + options + "\r\n";
        // Switches the machine off if no attempt has booted, so the run does not sit at a prompt
        // until its time limit.
        files["startup.nsh"] += "reset -s\r\n";

        const Path folder = scratch_folder();
        for (const auto& [name, contents] : files) {
            create_directories((folder / name).parent_path());
            write_file(folder / name, contents);
        }
        qemu.add({"-drive", "if=none,id=volume,format=raw,readonly=on,file=fat:" + folder.string()});
        qemu.add({"-device", "virtio-blk-pci,drive=volume,addr=5", "-boot", "menu=on,splash-time=0"});
        // The shell counts down before it runs the script, and a key other than escape ends the
        // wait.
        run({{"to skip", " "}});
    }

    const void* tree() const { return qemu.ram.at(qemu.reported("r2")); }

    /// A configuration table's address, or 0.
    uint32_t table(const char* guid) const
    {
        // In a 32-bit system table the number of configuration tables is at offset 64 and the
        // pointer to them at 68. That pointer can be a virtual address by now, so the array's
        // address comes from the probe. An entry is 20 bytes long, a GUID of 16 and a pointer of
        // 4.
        const uint32_t count = qemu.ram.word(chosen_number(tree(), "orvax,uefi-system-table", 8) + 64);
        for (uint32_t entry = qemu.reported("configuration_tables"), left = count; left > 0;
             entry += 20, --left) {
            if (qemu.ram.holds(entry, guid_bytes(guid)))
                return qemu.ram.word(entry + 16);
        }
        return 0;
    }

    Bytes initrd() const
    {
        // The table holds the address in its first word and the size in its second.
        return qemu.ram.read(qemu.ram.word(table(guid::initrd)), qemu.ram.word(table(guid::initrd) + 4));
    }

    struct Region {
        uint64_t type, physical, virtual_start, bytes;
        bool runtime;
    };

    std::vector<Region> memory_map() const
    {
        const Bytes map = qemu.ram.read(chosen_number(tree(), "orvax,uefi-mmap-start", 8),
                                        chosen_number(tree(), "orvax,uefi-mmap-size", 4));
        std::vector<Region> regions;
        // The step comes from the tree, because a firmware may use descriptors longer than the
        // fields read here. The size is stored in pages, so 2 becomes 8192 bytes, and bit 63 of
        // the attributes marks memory that runtime services need.
        for (size_t at = 0; at < map.size(); at += chosen_number(tree(), "orvax,uefi-mmap-desc-size", 4))
            regions.push_back({read_le(map, at), read_le(map, at + 8, 8), read_le(map, at + 16, 8),
                               read_le(map, at + 24, 8) * 4096, read_le(map, at + 32, 8) >> 63 != 0});
        return regions;
    }

    /// The memory type of the region that holds this range, or -1.
    int64_t type_of(uint64_t start, uint64_t size) const
    {
        // One region has to hold the whole range. A range across two neighbours gives -1 even if
        // both have the same type.
        for (const Region& region : memory_map()) {
            if (start >= region.physical && start + size <= region.physical + region.bytes)
                return static_cast<int64_t>(region.type);
        }
        return -1;
    }

    const Image image;
    // Declared before `qemu`, whose initializer reads it.
    const uint32_t mode;
    Qemu qemu;

private:
    void run(const std::vector<Exchange>& dialogue = {})
    {
        qemu.run(dialogue);
        // The console is complete only after the run. The trace is a member so that it lasts
        // beyond this method, into the test's own checks.
        trace_.emplace(__FILE__, __LINE__, qemu.console);
        expect_handoff(qemu, image, mode, 0xffffffff);
    }

    Firmware firmware_;

    // Shows the console with every later failure.
    std::optional<testing::ScopedTrace> trace_;
};

constexpr int loader_data = 2, acpi_reclaim = 9;

class EveryFirmware : public testing::TestWithParam<Firmware> {};

TEST_P(EveryFirmware, HandsOverTheTreeTheMapAndTheTables)
{
    UefiBoot boot(GetParam());
    // Gives the firmware a source of random numbers for the seed that is checked at the end.
    boot.qemu.add({"-device", "virtio-rng-device"});
    boot.start("console=none efi=debug");
    const Ram& ram = boot.qemu.ram;
    const uint32_t kernel = boot.qemu.reported("pc");

    EXPECT_THAT(boot.qemu.console, HasSubstr("EFI stub: Booting Orvax Kernel...\n"));
    EXPECT_THAT(boot.qemu.console,
                HasSubstr("EFI stub: DEBUG: image addr == 0x" + hex(kernel) + ", reserve_addr == 0x" +
                          hex(kernel - 0x5000) + "\nEFI stub: Entering in " +
                          (boot.mode == mode_hyp ? "HYP" : "SVC") + " mode with MMU enabled\n"));
    EXPECT_THAT(
        boot.qemu.console,
        HasSubstr("EFI stub: Using DTB from configuration table\nEFI stub: Exiting boot services...\n"));
    EXPECT_THAT(boot.qemu.console, Not(testing::ContainsRegex("EFI stub: (ERROR|WARNING)")));

    // The kernel is 0x8000 above a 2 MiB boundary. Its region of 32 MiB begins 0x5000 below it.
    EXPECT_EQ(kernel % 0x200000, 0x8000);
    EXPECT_EQ(boot.type_of(kernel - 0x5000, 0x2000000), loader_data);
    EXPECT_EQ(boot.type_of(boot.qemu.reported("r2"), 0x200000), loader_data);

    EXPECT_EQ(tree_property(boot.tree(), "/chosen", "bootargs"), string_value("console=none efi=debug"));
    EXPECT_TRUE(tree_property(boot.tree(), "/cpus", "#address-cells")) << "it is the firmware's tree";
    const uint64_t system_table = chosen_number(boot.tree(), "orvax,uefi-system-table", 8);
    EXPECT_EQ(ram.read(system_table, 8), "IBI SYST");

    // The map follows a header of 24 bytes, which starts with the map's size, the descriptor size
    // and the version 1. The tree has to agree with all of it.
    const uint32_t map = boot.table(guid::memory_map);
    EXPECT_EQ(chosen_number(boot.tree(), "orvax,uefi-mmap-start", 8), map + 24);
    EXPECT_EQ(ram.read(map, 12), le(chosen_number(boot.tree(), "orvax,uefi-mmap-size", 4)) +
                                     le(chosen_number(boot.tree(), "orvax,uefi-mmap-desc-size", 4)) + le(1));
    EXPECT_EQ(boot.type_of(map, 24), acpi_reclaim);

    // Recomputes the virtual addresses in map order. With the cursor at 0x20000000, a small region
    // whose physical address ends in 3000 goes to 0x20003000. If it is 0x5000 long, the cursor
    // moves to 0x20008000 and the next one starts from 0x20010000. Regions that begin on a 2 MiB
    // boundary and are at least that long are aligned to 2 MiB.
    uint64_t cursor = 0x20000000;
    for (const auto& region : boot.memory_map()) {
        if (!region.runtime)
            continue;
        const uint64_t alignment =
            region.physical % 0x200000 == 0 && region.bytes >= 0x200000 ? 0x200000 : 0x10000;
        EXPECT_EQ(region.virtual_start,
                  (cursor + alignment - 1) / alignment * alignment + region.physical % 0x10000);
        cursor = region.virtual_start + region.bytes;
    }
    // Offset 68 is the pointer to the configuration tables, which now has to be in the virtual
    // range.
    EXPECT_THAT(ram.word(system_table + 68), testing::AllOf(testing::Ge(0x20000000), testing::Lt(cursor)))
        << "the firmware has moved its own pointers";

    // Two records of 8 bytes, each a CPSR followed by a control register. Bits 0 and 2 of the
    // latter are the MMU and the data cache.
    for (uint32_t state : {boot.table(guid::cpu_state), boot.table(guid::cpu_state) + 8}) {
        EXPECT_EQ(ram.word(state) & 0x1f, boot.mode);
        EXPECT_EQ(ram.word(state + 4) & 0x5, 0x5) << "the MMU and the cache were on";
    }
    EXPECT_EQ(ram.read(boot.table(guid::memreserve), 16), zeros(16));

    EXPECT_EQ(ram.word(boot.table(guid::seed)), 32);
    const Bytes seed = ram.read(boot.table(guid::seed) + 4, 32);
    // Random bytes would give about 30 different values among 32, and a constant fill just one.
    EXPECT_GT(std::set(seed.begin(), seed.end()).size(), 16);
    // The result is 0 only if all three tables are absent.
    EXPECT_EQ(boot.table(guid::initrd) | boot.table(guid::screen) | boot.table(guid::event_log), 0);
}

TEST_P(EveryFirmware, CanBeQuietAndKeepPhysicalAddresses)
{
    UefiBoot boot(GetParam());
    boot.start("quiet efi=novamap");
    EXPECT_THAT(boot.qemu.console, Not(HasSubstr("EFI stub")));

    auto regions = boot.memory_map();
    std::erase_if(regions, [](const auto& region) { return !region.runtime; });
    // Without this, a map with no runtime regions would pass the loop unchecked.
    EXPECT_FALSE(regions.empty());
    for (const auto& region : regions)
        EXPECT_EQ(region.virtual_start, region.physical);
    // No virtual map was set, so the firmware's own pointer is still the physical address that the
    // probe reports.
    EXPECT_EQ(boot.qemu.ram.word(boot.qemu.reported("system_table") + 68),
              boot.qemu.reported("configuration_tables"));
}

INSTANTIATE_TEST_SUITE_P(UefiRoad, EveryFirmware,
                         testing::Values(Firmware::edk2, Firmware::u_boot, Firmware::u_boot_in_hyp),
                         [](const auto& test) { return firmware_names[test.index]; });

TEST(UefiRoad, TheLargestKernelFillsItsRegion)
{
    Bytes kernel = probe_kernel();
    // The region's 0x2000000 bytes less the 0x5000 below the kernel leave exactly 0x1ffb000.
    kernel.resize(0x1ffb000, 'k');
    UefiBoot boot(Firmware::u_boot, kernel);
    boot.start("");
    EXPECT_EQ(boot.type_of(boot.qemu.reported("pc"), kernel.size()), loader_data);
}

TEST(UefiRoad, MeasuresTheOptionsAndAProvidedInitrd)
{
    const Path state = scratch_folder();
    const std::string socket = state / "socket";
    const Process tpm({"swtpm", "socket", "--tpm2", "--tpmstate", "dir=" + state.string(), "--ctrl",
                       "type=unixio,path=" + socket});
    // Waits up to ten seconds, because QEMU connects to the socket as it starts.
    for (int tries = 0; tries < 1000 && !std::filesystem::exists(socket); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(socket)) << "swtpm did not start";

    const Bytes initrd = noise(100'001);
    UefiBoot boot(Firmware::edk2);
    boot.qemu.add({"-chardev", "socket,id=tpm,path=" + socket, "-tpmdev", "emulator,id=tpm,chardev=tpm"});
    boot.qemu.add({"-device", "tpm-tis-device,tpmdev=tpm", "-initrd", scratch_file(initrd)});
    boot.start("measured");
    const Ram& ram = boot.qemu.ram;

    EXPECT_TRUE(boot.initrd() == initrd);
    EXPECT_THAT(boot.qemu.console,
                HasSubstr("EFI stub: Loaded initrd from ORVAX_EFI_INITRD_MEDIA_GUID device path\n"
                          "EFI stub: Measured initrd data into PCR 9\n"));

    // From the start of an event for PCR 9 to the end of its data, with the SHA-256 of `data` among the
    // digests.
    const auto expect_event = [](const Bytes& events, uint32_t tag, const std::string& text,
                                 const Bytes& data) {
        // For "Orvax initrd" the text with its NUL is 13 bytes, so the tagged data is 4 + 4 + 13 =
        // 21 bytes, and the search is for the length 21 followed by that data. From there it goes
        // back to the nearest PCR 9 with event type 6. The digest is found by its two-byte
        // algorithm number, 11 for SHA-256. A failed ASSERT leaves only the lambda, and the test
        // goes on.
        const Bytes tagged = le(tag) + le(text.size() + 1) + string_value(text);
        const size_t end = events.find(le(tagged.size()) + tagged);
        ASSERT_NE(end, events.npos) << text;
        const size_t start = events.rfind(le(9) + le(6), end);
        ASSERT_NE(start, events.npos) << text;
        EXPECT_NE(events.substr(start, end - start).find(le(11, 2) + sha256(data)), events.npos) << text;
    };

    // The firmware adds its own word to the options, and a NUL.
    const uint32_t table = boot.table(guid::event_log);
    // The table starts with the log's size and the size of the final events already covered, then
    // a version byte at 8 and the log at 9. The log's first event has 32 bytes before its data:
    // PCR, type, a 20-byte digest and a length.
    const Bytes log = ram.read(table + 9, ram.word(table));
    EXPECT_EQ(ram.read(table + 8, 1), "\2");
    EXPECT_EQ(log.substr(32, 15), "Spec ID Event03");
    EXPECT_TRUE(log.ends_with(string_value("LOADED_IMAGE::LoadOptions")));
    expect_event(log, 0x8f3b22ed, "LOADED_IMAGE::LoadOptions",
                 utf16_bytes(u"measured initrd=initrd") + le(0, 2));

    // The initrd is measured after the log was copied, so it follows the final events that the copy covers.
    expect_event(ram.read(boot.table(guid::tcg2_final_events) + 16 + ram.word(table + 4), 512), 0x8f3b22ec,
                 "Orvax initrd", initrd);
}

TEST(UefiRoad, LoadsFilesFromAVolume)
{
    // Neither size is a multiple of 4, so padding between the joined files would be noticed.
    const Bytes first = noise(5001), second = noise(70'001);
    // Names the second file from the PCI root down. The device number 5 has to match the one that
    // start_from_volume() gives the drive.
    const std::string second_by_device_path =
        "PciRoot(0x0)/Pci(0x5,0x0)/HD(1,MBR,0xBE1AFDFA,0x3F,0xFBFC1)/\\sub\\second";

    UefiBoot boot(Firmware::edk2);
    boot.start_from_volume(
        {"initrd=/sub/first dtb=tree.dtb initrd=" + second_by_device_path},
        {{"sub/first", first}, {"sub/second", second}, {"tree.dtb", make_tree({{"", "source", "a file"}})}});

    EXPECT_TRUE(boot.initrd() == first + second);
    EXPECT_EQ(tree_property(boot.tree(), "/", "source"), "a file");
}

TEST(UefiRoad, GoesOnWithoutAnInitrdThatIsADirectory)
{
    UefiBoot boot(Firmware::edk2);
    boot.start_from_volume({"initrd=sub"}, {{"sub/file", "x"}});

    // 0x80000001 is a load error, with the top bit marking it as an error. The boot still has to
    // reach the kernel.
    EXPECT_THAT(boot.qemu.console, HasSubstr("EFI stub: ERROR: Failed to read file\n"
                                             "EFI stub: ERROR: Failed to load initrd: 0x80000001\n"));
    EXPECT_EQ(boot.table(guid::initrd), 0);
}

TEST(UefiRoad, ReturnsToTheFirmwareFromAMisalignedTree)
{
    const Bytes tree = make_tree({});
    UefiBoot boot(Firmware::edk2);
    // Bytes 16 to 19 of a flattened tree hold the offset of its reservation map, which has to be a
    // multiple of 8, and 0x29 is not. The options that reach the kernel show that the second
    // attempt was the one that booted.
    boot.start_from_volume({"dtb=odd", "dtb=good"},
                           {{"odd", Bytes(tree).replace(16, 4, cells({0x29}))}, {"good", tree}});

    EXPECT_THAT(boot.qemu.console, HasSubstr("EFI stub: ERROR: Unable to construct new device tree.\n"));
    EXPECT_THAT(tree_property(boot.tree(), "/chosen", "bootargs").value(), HasSubstr("dtb=good"));
}

TEST(UefiRoad, DescribesTheRequestedFramebuffer)
{
    UefiBoot boot(Firmware::edk2);
    boot.qemu.add({"-device", "ramfb"});
    boot.start("video=efifb:1024x768");

    const Bytes record = boot.qemu.ram.read(boot.table(guid::screen), 64);
    // From 0x0f come the display type, two zero bytes, the width, the height and the depth. From
    // 0x24 comes the line length, 1024 * 4 = 4096, and then four pairs of a colour field's width
    // and bit position, so 0810 is 8 bits from bit 16.
    EXPECT_EQ(record.substr(0x0f, 9), from_hex("70 0000") + le(1024, 2) + le(768, 2) + le(32, 2));
    EXPECT_EQ(record.substr(0x24, 10), le(4096, 2) + from_hex("0810 0808 0800 0818"));
    EXPECT_EQ(read_le(record, 0x1c), 4096 * 768);
    EXPECT_EQ(boot.type_of(read_le(record, 0x18), 4096 * 768), 0) << "the firmware reserves its framebuffer";
}

TEST(UefiRoad, StopsABridgesBusMasteringOnRequest)
{
    // The plain option "x" is the control: it shows that the bridge's bus master bit, 0x4, stays
    // on unless the request turns it off.
    for (const auto& [options, bus_master] : {std::pair{"x", 0x4}, {"efi=disable_early_pci_dma", 0}}) {
        UefiBoot boot(Firmware::edk2);
        boot.qemu.add(
            {"-device", "pci-bridge,id=bridge,chassis_nr=1", "-device", "virtio-rng-pci,bus=bridge,addr=1"});
        boot.start(options);
        EXPECT_EQ(boot.qemu.reported("bridge_command") & 0x4, bus_master);
    }
}

} // namespace
