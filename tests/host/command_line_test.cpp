/*
 * Feeds load options to the stub through a fake image and checks the UTF-8 text, its size
 * including the terminator, the console message and the measured bytes. In the table-driven tests
 * a new Firmware comes before the options in each round, so leftover blocks and console output
 * belong to one case.
 */
#include "stub/options/command_line.h"
#include "tests/host/fake/devices.h"

namespace {

std::u16string wide(const std::string& ascii)
{
    return {ascii.begin(), ascii.end()};
}

TEST(CommandLine, ConvertsUpToTheFirstLineEnd)
{
    // A NUL ends the line but a carriage return does not. A surrogate without its partner becomes
    // U+FFFD, except at the very end, where it is dropped.
    const std::pair<std::u16string, std::string> cases[] = {
        {u"", ""},       {u"a b\nc", "a b"},           {u"a\rb\0c"s, "a\rb"},
        {u"é€😀", "é€😀"}, {u"\xd83d\x41\xde00", "�A�"}, {u"a\xd83d", "a"},
    };
    for (const auto& [options, expected] : cases) {
        Firmware firmware;
        firmware.set_options(options);
        int32_t size;
        EXPECT_EQ(stub_cmdline_to_utf8(firmware.image, size), expected);
        EXPECT_EQ(size, expected.size() + 1);
        EXPECT_THAT(firmware.loose_blocks(), ElementsAre(size));
    }
}

TEST(CommandLine, CutsALongLineBeforeAnOption)
{
    // The limit is 1023 bytes, and a cut falls on a space or tab outside quotes: the third case
    // has its tab at 10 + 1 + 989 = 1000. In the fifth, 1021 bytes and the three of the euro sign
    // make 1024, so the cut goes back to 10.
    const auto x = [](size_t count) { return wide(std::string(count, 'x')); };
    const struct {
        std::u16string options;
        size_t kept;
        bool reported = true;
    } cases[] = {
        {x(1023), 1023, false},
        {x(1023) + u" ", 1023},
        {x(10) + u" " + x(989) + u"\t" + x(500), 1000},
        {x(10) + u" a=\"" + x(500) + u" " + x(600) + u"\"", 10},
        {x(10) + u" " + x(1010) + u"€", 10},
        {x(10) + u"\u00a0" + x(2000), 0},
    };
    for (const auto& c : cases) {
        Firmware firmware;
        firmware.set_options(c.options);
        int32_t size;
        EXPECT_EQ(wide(stub_cmdline_to_utf8(firmware.image, size)), c.options.substr(0, c.kept));
        const std::string message =
            "ERROR: Command line is too long: truncated to " + std::to_string(c.kept) + " bytes";
        EXPECT_EQ(firmware.take_console(), c.reported ? line(message) : "");
    }
}

TEST(CommandLine, MeasuresEveryByteOfTheLoadOptions)
{
    Firmware firmware;
    Measurer tpm;
    int32_t size;

    firmware.image.LoadOptionsSize = 10;
    EXPECT_STREQ(stub_cmdline_to_utf8(firmware.image, size), "");
    firmware.set_options(u"");
    EXPECT_STREQ(stub_cmdline_to_utf8(firmware.image, size), "");
    EXPECT_THAT(tpm.measurements, IsEmpty());

    firmware.set_options(u"ab\ncd");
    // Ten bytes become nine, which halves the last unit. The text ends before that anyway, but the
    // measurement must still hold all nine bytes.
    --firmware.image.LoadOptionsSize;
    EXPECT_STREQ(stub_cmdline_to_utf8(firmware.image, size), "ab");
    ASSERT_EQ(tpm.measurements.size(), 1);
    EXPECT_EQ(tpm.measurements[0].data, "a\0b\0\n\0c\0d"s);
}

TEST(CommandLine, ParsesTheDefaultOnlyBeforeAnEmptyLine)
{
    for (const auto& [options, parses] : {std::pair{u"", 2}, {u"x", 1}}) {
        Firmware firmware;
        firmware.set_options(options);
        char* text;
        EXPECT_EQ(stub_prepare_command_line(firmware.image, text), EFI_SUCCESS);
        EXPECT_EQ(firmware.count("FreePool"), parses);
    }
}

} // namespace
