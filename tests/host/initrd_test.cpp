/*
 * Obtains an initrd from a provider or from files named on the command line, and checks what is
 * published, measured, printed and left allocated. The fixture sets up a file and a measuring
 * device, and a test adds a provider where it needs one. Calls go through obtain, then published
 * reads the installed table back or expect_nothing_left shows that a failure was undone.
 */
#include "stub/options/options.h"
#include "stub/records/initrd.h"
#include "tests/host/fake/devices.h"

namespace {

const std::string from_provider = line("Loaded initrd from ORVAX_EFI_INITRD_MEDIA_GUID device path");
const std::string from_file = line("Loaded initrd from command line option");
const std::string measured = line("Measured initrd data into PCR 9");

std::string failure(Status status)
{
    return line("ERROR: Failed to load initrd: 0x" + hex(static_cast<uint32_t>(status)));
}

class Initrd : public testing::Test {
protected:
    static constexpr uint32_t hard_limit = 0x45000000;

    // A file is on offer unless a test changes the options, so a provider has something to
    // outrank.
    Initrd()
    {
        volume.files[u"file"] = {"from a file"};
        firmware.set_options(u"initrd=file");
    }

    Status obtain() { return stub_obtain_initrd(&firmware.image, highest_address, hard_limit, nullptr); }

    // The table holds the address and then the size, four bytes each, and the data has to start
    // below the hard limit.
    Bytes published()
    {
        const auto [type, table] = firmware.table_block(guid::initrd);
        EXPECT_EQ(type, EfiLoaderData);
        EXPECT_LT(read_le(table, 0), hard_limit);
        return bytes_at(read_le(table, 0), read_le(table, 4));
    }

    void expect_nothing_left()
    {
        EXPECT_FALSE(firmware.table(guid::initrd));
        EXPECT_TRUE(firmware.holds_nothing_loose());
    }

    Firmware firmware;
    Volume volume;
    Measurer tpm;
};

TEST_F(Initrd, AProviderOutranksFilesAndIsMeasured)
{
    InitrdProvider provider("provided");
    // The published size has to be that of the 8 bytes provided, without the extra room.
    provider.extra_room = 5000;

    stub_initrd_table* table;
    EXPECT_EQ(stub_obtain_initrd(&firmware.image, highest_address, hard_limit, &table), EFI_SUCCESS);
    EXPECT_EQ(address_of(table), address_of(firmware.table(guid::initrd)));
    EXPECT_EQ(published(), "provided");
    EXPECT_EQ(tpm.measurements.at(0).data, "provided");
    EXPECT_EQ(firmware.take_console(), from_provider + measured);
}

TEST_F(Initrd, AnEmptyOneFromAProviderIsPublishedUnmeasured)
{
    InitrdProvider provider("");
    provider.extra_room = 1;
    EXPECT_EQ(obtain(), EFI_SUCCESS);
    EXPECT_EQ(published(), "");
    EXPECT_EQ(firmware.take_console(), from_provider);
}

TEST_F(Initrd, FilesAreNotMeasured)
{
    EXPECT_EQ(obtain(), EFI_SUCCESS);
    EXPECT_EQ(published(), "from a file");
    EXPECT_THAT(tpm.measurements, IsEmpty());
    EXPECT_EQ(firmware.take_console(), from_file);
}

TEST_F(Initrd, HavingNoneIsNoFailure)
{
    EXPECT_EQ(stub_obtain_initrd(nullptr, highest_address, hard_limit, nullptr), EFI_SUCCESS);
    // A volume that cannot be opened with this status counts as having no files: it leaves a
    // message but no error.
    firmware.fail("OpenVolume", EFI_UNSUPPORTED);
    EXPECT_EQ(obtain(), EFI_SUCCESS);
    firmware.set_options(u"quiet");
    EXPECT_EQ(obtain(), EFI_SUCCESS);

    InitrdProvider provider("provided");
    // The flag outranks even a provider.
    stub_flag_noinitrd = true;
    EXPECT_EQ(obtain(), EFI_SUCCESS);

    EXPECT_EQ(firmware.take_console(), line("ERROR: Failed to open volume"));
    expect_nothing_left();
}

TEST_F(Initrd, OneThatFindsNoPagesIsReplacedByFilesOrElseReported)
{
    InitrdProvider provider("provided");

    firmware.set_options(u"");
    // Only the first allocation fails, which is the provider's. With no file to turn to, its
    // status is the one returned.
    firmware.fail("AllocatePages", EFI_NOT_FOUND);
    EXPECT_EQ(obtain(), EFI_NOT_FOUND);
    EXPECT_EQ(firmware.take_console(), failure(EFI_NOT_FOUND));
    expect_nothing_left();

    firmware.set_options(u"initrd=file");
    firmware.fail("AllocatePages", EFI_NOT_FOUND);
    EXPECT_EQ(obtain(), EFI_SUCCESS);
    EXPECT_EQ(published(), "from a file");
}

TEST_F(Initrd, AnyOtherFailureIsReportedAndUndone)
{
    firmware.set_options(u"initrd=missing");
    EXPECT_EQ(obtain(), EFI_NOT_FOUND);
    EXPECT_EQ(firmware.take_console(), line("ERROR: Failed to open file: missing") + failure(EFI_NOT_FOUND));

    InitrdProvider provider("provided");
    provider.extra_room = 5000;
    // The options still name the missing file, and its message does not come up again, so these
    // failures do not fall back to files. A failed LoadFile is returned as EFI_LOAD_ERROR whatever
    // its own status was. The last two come after the measurement, which cannot be taken back,
    // while the memory can.
    const std::tuple<const char*, int, Status, std::string> cases[] = {
        {"LocateDevicePath", 1, EFI_DEVICE_ERROR, ""},
        {"LoadFile", 1, EFI_LOAD_ERROR, ""},
        {"AllocatePages", 1, EFI_DEVICE_ERROR, ""},
        {"LoadFile", 2, EFI_LOAD_ERROR, ""},
        {"AllocatePool", 2, EFI_DEVICE_ERROR, from_provider + measured},
        {"InstallTable", 1, EFI_DEVICE_ERROR, from_provider + measured},
    };
    for (const auto& [call, nth, status, before] : cases) {
        SCOPED_TRACE(call);
        firmware.fail(call, EFI_DEVICE_ERROR, nth);
        EXPECT_EQ(obtain(), status);
        EXPECT_EQ(firmware.take_console(), before + failure(status));
        expect_nothing_left();
    }
}

} // namespace
