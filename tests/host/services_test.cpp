/*
 * Checks four separate services of the stub: the Secure Boot query, the measurement of loaded
 * data, the shutdown of bus mastering on PCI bridges, and the protection of the image's memory.
 * Each test creates fake firmware, adds the fake devices or variables that the service is to find,
 * and calls one function. The outcome is read from the returned value, the console and the calls
 * or changes that the fakes recorded.
 */
#include "stub/services/measure.h"
#include "stub/services/pci.h"
#include "stub/services/protect.h"
#include "stub/services/secure_boot.h"
#include "tests/host/fake/devices.h"

namespace {

TEST(SecureBoot, FollowsTheThreeVariables)
{
    const std::string enabled = line("UEFI Secure Boot is enabled.");
    const struct {
        // A "\0" needs the s suffix, since without it the literal would become an empty string and
        // stand for a missing variable.
        Bytes secure_boot, setup_mode, shim; // empty for none
        // 6 is access for boot services and at runtime; 7 adds the non-volatile bit, and with that
        // the shim's variable is ignored.
        uint32_t shim_attributes;
        // 2 is off, 3 is on and 1 is unknown. Any one-byte SecureBoot value but 0 counts as on,
        // while the other two variables turn it off only with exactly 1.
        int state;
        std::string message;
    } cases[] = {
        {"", "", "", 0, 2},
        {"\0"s, "", "", 0, 2},
        {"\1", "\1", "", 0, 2},
        {"\1", "\0"s, "\1", 6, 2},
        {"\1\1", "", "", 0, 1, line("ERROR: Could not determine UEFI Secure Boot status.")},
        {"\2", "", "", 0, 3, enabled},
        {"\1", "\2", "", 0, 3, enabled},
        {"\1", "\0"s, "\1", 7, 3, enabled},
        {"\1", "\0"s, "\2", 6, 3, enabled},
        {"\1", "\0"s, "\1\1", 6, 3, enabled},
    };
    for (const auto& c : cases) {
        Firmware firmware;
        firmware.set_variable(u"SecureBoot", guid::global_variable, c.secure_boot);
        firmware.set_variable(u"SetupMode", guid::global_variable, c.setup_mode);
        firmware.set_variable(u"MokSBStateRT", guid::shim_lock, c.shim, c.shim_attributes);
        // Takes out what the table leaves empty, so that the query finds no such variable at all.
        std::erase_if(firmware.variables, [](const auto& variable) { return variable.second.value.empty(); });

        EXPECT_EQ(stub_query_secure_boot(), c.state) << "case " << &c - cases;
        EXPECT_EQ(firmware.take_console(), c.message);
    }
}

TEST(Measurement, PrefersTheTpmAndTagsEachEvent)
{
    Firmware firmware;
    const uint32_t data = address_of(firmware.arena.place("measured"));
    EXPECT_EQ(stub_measure_event(data, 8, MeasuredEvent::initrd), EFI_UNSUPPORTED);

    Measurer platform(guid::confidential);
    EXPECT_EQ(stub_measure_event(data, 8, MeasuredEvent::load_options), EFI_SUCCESS);
    // The platform's own protocol is still there, so the single record that it ends up with shows
    // that the TPM comes first.
    Measurer tpm;
    EXPECT_EQ(stub_measure_event(data, 7, MeasuredEvent::initrd), EFI_SUCCESS);

    // The first word is the size of the whole record: 4 for itself, 14 for the header, 8 for the
    // tag's number and length, and 0x1a = 26 for the text with its terminator make 52 = 0x34. The
    // initrd's text has 13 bytes, which gives 39 = 0x27.
    const Bytes options_record = from_hex("34000000 0e000000 0100 02000000 06000000 ed223b8f 1a000000");
    const Bytes initrd_record = from_hex("27000000 0e000000 0100 09000000 06000000 ec223b8f 0d000000");
    EXPECT_THAT(platform.measurements,
                ElementsAre(testing::FieldsAre(options_record + "LOADED_IMAGE::LoadOptions\0"s, "measured")));
    EXPECT_THAT(tpm.measurements,
                ElementsAre(testing::FieldsAre(initrd_record + "Orvax initrd\0"s, "measure")));
    EXPECT_EQ(firmware.take_console(), "");
}

TEST(Measurement, WarnsOfAFailure)
{
    // One failure at each step: finding the register, getting memory for the record, and logging
    // it. The last one still has to release that memory.
    for (const char* call : {"MapPcrToMrIndex", "AllocatePool", "HashLogExtendEvent"}) {
        Firmware firmware;
        Measurer platform(guid::confidential);
        firmware.fail(call);
        EXPECT_EQ(stub_measure_event(Arena::start, 0, MeasuredEvent::load_options), EFI_DEVICE_ERROR);
        EXPECT_EQ(firmware.take_console(), line("WARNING: Failed to measure data for event 1: 0x80000007"));
        EXPECT_TRUE(firmware.holds_nothing_loose());
    }
}

TEST(Pci, DisconnectsWhatIsBehindBridgesAndThenStopsThem)
{
    Firmware firmware;
    // With no PCI device at all the call must stay silent; the console check at the end covers
    // this one too.
    stub_pci_stop_bridge_dma();

    // 0x0604 is the class of a PCI bridge. The idle bridge starts with bus mastering off, bit 2 of
    // its command, and so needs no write.
    PciFunction stuck_bridge(0, 0x0604), root_bridge(0, 0x0604), idle_bridge(0, 0x0604, 0x0003),
        disk(0, 0x0100);
    PciFunction network(1, 0x0200), vga(1, 0x0300), other_display(1, 0x0380), inner_bridge(2, 0x0604);
    firmware.fail("Pci.Write");
    stub_pci_stop_bridge_dma();

    // Only devices behind a bridge are disconnected, and of those not the VGA one; the disk on bus
    // 0 keeps its driver.
    EXPECT_THAT(firmware.disconnected,
                ElementsAre(network.handle, other_display.handle, inner_bridge.handle));
    // All drivers must have let go before the first bridge is stopped, or a device could lose its
    // bus in the middle of a transfer.
    EXPECT_THAT(firmware.calls_from("Pci.Write"), testing::Not(testing::Contains("DisconnectController")));
    // 0x0107 without bit 2 is 0x0103.
    EXPECT_EQ(root_bridge.command, 0x0103);
    EXPECT_EQ(inner_bridge.command, 0x0103);
    // The failed write to the first bridge does not keep the other two from being stopped.
    EXPECT_EQ(firmware.count("Pci.Write"), 3);
    EXPECT_EQ(firmware.take_console(), line("ERROR: Failed to disable PCI busmastering"));
}

TEST(Pci, ReportsAFailedSearch)
{
    // The handles are located twice, first for the size of the list and then for its contents, so
    // each of the two calls can fail.
    const std::tuple<const char*, int, const char*> cases[] = {
        {"LocateHandle", 1, "ERROR: Failed to locate PCI I/O handles'"},
        {"AllocatePool", 1, "ERROR: Failed to allocate memory for 'pci_handle'"},
        {"LocateHandle", 2, "ERROR: Failed to locate PCI I/O handles'"},
    };
    for (const auto& [call, nth, message] : cases) {
        Firmware firmware;
        PciFunction bridge(0, 0x0604);
        firmware.fail(call, EFI_DEVICE_ERROR, nth);
        stub_pci_stop_bridge_dma();
        EXPECT_EQ(firmware.take_console(), line(message));
        EXPECT_EQ(bridge.command, 0x0107);
    }
}

TEST(ImageProtection, ChangesOnlyWhatDiffersAndStopsAtAFailure)
{
    // In UEFI's attributes 0x20000 is read-only and 0x4000 is no execution. The image of 0x3000
    // bytes splits after 0x1000 into code and data.
    const std::string read_only = "set 20000 at 10000+1000";
    const std::string executable = "clear 4000 at 10000+1000";
    const std::string not_executable = "set 4000 at 11000+2000";
    const struct {
        uint64_t attributes;
        const char* failing;
        int nth;
        // Lists the attempts, so the call that fails is included and nothing may follow it. If the
        // memory starts as not executable, the data needs no change and the code has to have that
        // bit cleared.
        Names changes;
        const char* warning;
    } cases[] = {
        {0, "", 0, {read_only, not_executable}},
        {0x4000, "", 0, {read_only, executable}},
        {0, "LocateProtocol", 1, {}},
        {0, "GetMemoryAttributes", 1, {}, "retrieve memory attributes for image region: 0x80000007"},
        {0, "ChangeMemoryAttributes", 1, {read_only}, "remap code region read-only"},
        {0, "ChangeMemoryAttributes", 2, {read_only, not_executable}, "remap data region non-executable"},
        {0x4000, "ChangeMemoryAttributes", 2, {read_only, executable}, "remap code region executable"},
    };
    for (const auto& c : cases) {
        Firmware firmware;
        MemoryAttributes memory(c.attributes);
        firmware.fail(c.failing, EFI_DEVICE_ERROR, c.nth);
        stub_protect_image(0x10000, 0x3000, 0x1000);
        // The attributes are queried once, for the whole image.
        EXPECT_EQ(memory.asked_about, c.failing == "LocateProtocol"s ? "" : "10000+3000");
        EXPECT_EQ(memory.changes, c.changes);
        EXPECT_EQ(firmware.take_console(), c.warning ? line("WARNING: Failed to "s + c.warning) : "");
    }
}

} // namespace
