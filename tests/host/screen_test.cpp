/*
 * Checks the screen record that a boot leaves for the kernel, and how a video option changes the
 * display mode. For the record, fake displays are set up after a fake firmware and a whole boot
 * runs, whose table is compared byte by byte. For the mode, the option is parsed first, which
 * stores the request, and apply_video_request then acts on it; the tests look at the mode, the
 * console and the firmware calls.
 */
#include "stub/base/console.h"
#include "stub/options/video.h"
#include "stub/records/display_mode.h"
#include "tests/host/fake/devices.h"

namespace {

// These are the UEFI values for a mode's pixel format. With the last one the display has no frame
// buffer that can be written directly.
constexpr int rgb = 0, bgr = 1, masked = 2, blt_only = 3;
constexpr EFI_PIXEL_BITMASK masks_565 = {0xf800, 0x07e0, 0x001f, 0};

// The index is the mode number in the requests below. Modes 3 and 4 have equal area and depth,
// which makes a tie for "auto".
const std::vector<Display::Info> modes = {
    Display::mode(800, 600, rgb),  Display::mode(800, 600, bgr),  Display::mode(1024, 768, masked, masks_565),
    Display::mode(768, 1024, bgr), Display::mode(1024, 768, rgb), Display::mode(4000, 3000, blt_only),
};

/// The record that a whole boot leaves for the kernel.
Bytes boot_for_record(Firmware& firmware)
{
    EXPECT_EQ(firmware.boot(), EFI_SUCCESS);
    // Boot services memory may be reused once boot services end, so the record must be in memory
    // of a type that outlives them.
    EXPECT_EQ(firmware.table_block(guid::screen).type, EfiACPIReclaimMemory);
    return firmware.table_block(guid::screen).contents;
}

TEST(ScreenRecord, DescribesTheCurrentMode)
{
    const struct {
        Display::Info mode;
        uint64_t base;
        uint16_t depth;
        // A line has 8 pixels more than the mode is wide: 648 * 15 / 8 = 1215 bytes at 15 bits.
        // For a width of 0x4000 it is 0x4008 * 4 = 0x10020, of which 16 bits keep 0x20.
        uint16_t line_length;
        // Pairs of size and position in hexadecimal, for red, green, blue and the reserved bits.
        // 0xf800 gives 050b, 5 bits from bit 11; 0x80000001 gives 2000, since the size spans from
        // the lowest to the highest set bit.
        const char* sizes_and_shifts;
    } cases[] = {
        {Display::mode(640, 480, rgb), 0x80000000, 32, 648 * 4, "0800 0808 0810 0818"},
        {Display::mode(640, 480, bgr), 0x1280000000, 32, 648 * 4, "0810 0808 0800 0818"},
        {Display::mode(640, 480, masked, masks_565), 0x1000, 16, 648 * 2, "050b 0605 0500 0000"},
        {Display::mode(640, 480, masked, {0xf800, 0x07c0, 0x001f, 0}), 0x1000, 15, 1215,
         "050b 0506 0500 0000"},
        {Display::mode(640, 480, masked, {0x80000001, 0, 0, 0}), 0x1000, 32, 648 * 4, "2000 0000 0000 0000"},
        {Display::mode(640, 480, masked), 0x1000, 0, 0, "0000 0000 0000 0000"},
        {Display::mode(0x4000, 480, bgr), 0x1000, 32, 8 * 4, "0810 0808 0800 0818"}, // the line length wraps
    };
    for (const auto& c : cases) {
        Firmware firmware;
        Display display({c.mode});
        display.state.FrameBufferBase = c.base;

        // The record has 64 bytes. A base of 0x1280000000 is split into 0x80000000 and, near the
        // end, 0x12, and the word before that upper half turns from 1 into 3.
        EXPECT_EQ(boot_for_record(firmware),
                  zeros(15) + "\x70" + zeros(2) + le(c.mode.HorizontalResolution, 2) + le(480, 2) +
                      le(c.depth, 2) + le(c.base) + le(c.line_length * 480) + zeros(4) +
                      le(c.line_length, 2) + from_hex(c.sizes_and_shifts) + zeros(4) + le(1, 2) + zeros(2) +
                      le(c.base >> 32 ? 3 : 1) + le(c.base >> 32) + zeros(2))
            << c.sizes_and_shifts;
    }
}

TEST(ScreenRecord, PrefersAUsableConsoleDisplayAndThenTheFirst)
{
    for (bool third_is_console : {false, true}) {
        Firmware firmware;
        // The widths 1, 2 and 3 identify the display in the record. This one is a console but has
        // no frame buffer, so it must be passed over.
        Display unusable({Display::mode(1, 1, blt_only)}, 0, true);
        Display second({Display::mode(2, 1)});
        Display third({Display::mode(3, 1)}, 0, third_is_console);
        EXPECT_EQ(read_le(boot_for_record(firmware), 0x12, 2), third_is_console ? 3 : 2);
    }

    Firmware firmware;
    Display unusable({Display::mode(1, 1, blt_only)});
    EXPECT_EQ(firmware.boot(), EFI_SUCCESS);
    EXPECT_FALSE(firmware.table(guid::screen));
}

TEST(DisplayMode, FollowsTheRequest)
{
    // A null error means that nothing is printed. If QueryMode fails during the search for
    // 800x600, mode 0 is skipped and mode 1 matches instead. "auto" takes the first of the best
    // modes, 3, but stays at 4 if that is current, as it is just as good.
    const struct {
        const char* request;
        uint32_t current;
        uint32_t expected;
        const char* error;
        const char* failing = "";
    } cases[] = {
        {"", 1, 1},
        {"mode=1", 1, 1},
        {"mode=2", 1, 2},
        {"mode=6", 1, 1, "Requested mode is invalid"},
        {"mode=5", 1, 1, "Invalid PixelFormat"},
        {"mode=2", 1, 1, "Couldn't get mode information", "QueryMode"},
        {"mode=2", 1, 1, "Failed to set requested mode", "SetMode"},
        {"800x600", 1, 1},
        {"800x600", 2, 0},
        {"800x600", 2, 1, nullptr, "QueryMode"},
        {"800x600-bgr", 0, 1},
        {"1024x768-16", 0, 2},
        {"1024x768-32", 0, 4},
        {"4000x3000", 0, 0, "Couldn't find requested mode"},
        {"auto", 0, 3},
        {"auto", 2, 3},
        {"auto", 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request + " from mode "s + std::to_string(c.current));
        Firmware firmware;
        Display display(modes, c.current);
        firmware.fail(c.failing);
        stub_parse_video_option(c.request);

        apply_video_request(display);
        EXPECT_EQ(display.state.Mode, c.expected);
        EXPECT_EQ(firmware.take_console(), c.error ? line("ERROR: "s + c.error) : "");
        // The mode is set at most once, and not at all if the wanted one is already current.
        EXPECT_EQ(firmware.count("SetMode"), c.expected != c.current || c.failing == "SetMode"s);
        // QueryMode returns a buffer that its caller has to free, on the error paths too.
        EXPECT_TRUE(firmware.holds_nothing_loose());
    }
}

TEST(DisplayMode, TheListIsShownEvenWhenQuiet)
{
    Firmware firmware;
    Display display({modes[0], modes[1], modes[2], modes[3], modes[5], Display::mode(1, 2, 9),
                     Display::mode(3, 4, masked)},
                    1);
    stub_log_threshold = threshold_quiet;
    stub_parse_video_option("list");
    // The fourth query is the one for mode 3, which is why the list goes from 2 to 4.
    firmware.fail("QueryMode", EFI_DEVICE_ERROR, 4);

    apply_video_request(display);
    EXPECT_EQ(firmware.take_console(), "Available graphics modes are 0-6\n"
                                       "  * = current mode\n"
                                       "  - = unusable mode\n"
                                       "Mode   0   : Resolution 800x600-rgb\n"
                                       "Mode   1 * : Resolution 800x600-bgr\n"
                                       "Mode   2   : Resolution 1024x768-16\n"
                                       "Mode   4  -: Resolution 4000x3000-blt\n"
                                       "Mode   5  -: Resolution 1x2-xxx\n"
                                       "Mode   6   : Resolution 3x4-\n"
                                       "\nPress any key to continue (or wait 10 seconds)\n");
    // The timer counts in units of 100 ns, so this is 10 seconds.
    EXPECT_EQ(firmware.timer_ticks, 100'000'000);
    EXPECT_EQ(firmware.stalled_microseconds, 0);
    EXPECT_EQ(display.state.Mode, 1);

    // Without an input device there is no key to wait for, and the pause has to come from a stall,
    // counted in microseconds.
    firmware.system.ConIn = nullptr;
    apply_video_request(display);
    EXPECT_THAT(firmware.take_console(),
                testing::EndsWith(line("ERROR: Unable to read key, continuing in 10 seconds")));
    EXPECT_EQ(firmware.stalled_microseconds, 10'000'000);
}

} // namespace
