/*
 * Checks console output at two levels: the text that formatted printing leaves on the console, and
 * the separate UTF-16 writes that reach the firmware. The last test waits for a key against a
 * timer and makes the firmware calls behind that wait fail in turn.
 */
#include "stub/base/console.h"
#include "tests/host/fake/firmware.h"

namespace {

TEST(Console, FiltersByLevel)
{
    // An octal escape takes at most three digits, so "\0016" is the byte 1 and then the character
    // 6. A message is shown if its level is below the threshold. The level c continues a line and
    // adds no prefix, and 8 is no level, so those bytes are printed as they are.
    const struct {
        int32_t threshold;
        const char* format;
        const char* shown;
    } cases[] = {
        {7, "\0016text", "EFI stub: text"},
        {7, "\0017text", ""},
        {4, "\0013text", "EFI stub: text"},
        {4, "\0014text", ""},
        {10, "\0017text", "EFI stub: text"},
        {4, "\0010text", "EFI stub: text"},
        {4, "text", "text"},
        {4, "\001ctext", "text"},
        {4, "\0018xt", "\0018xt"},
    };
    for (const auto& c : cases) {
        Firmware firmware;
        stub_log_threshold = c.threshold;
        // The prefix is not counted. The last case also gives 4, from the byte 1 and the three
        // characters after it.
        EXPECT_EQ(stub_print(c.format), *c.shown ? 4 : 0) << c.format;
        EXPECT_EQ(firmware.take_console(), c.shown);
    }
}

TEST(Console, CutsALongMessage)
{
    Firmware firmware;
    const std::string longest(255, 'x');

    EXPECT_EQ(stub_print(LEVEL_ERROR "%s", longest.c_str()), 255);
    EXPECT_EQ(firmware.take_console(), "EFI stub: " + longest);

    // One character more than fits gives -1, yet the 255 that fit are still written ahead of the
    // marker.
    EXPECT_EQ(stub_print("%sy", longest.c_str()), -1);
    EXPECT_EQ(firmware.take_console(), longest + "[Message truncated]\n");
}

TEST(Console, DecodesUtf8AndPassesOtherBytesThrough)
{
    // A line feed gains a carriage return even if one is already there. Bytes that are not valid
    // UTF-8 become one unit each, so the overlong line feed gains none.
    const std::pair<const char*, std::u16string> cases[] = {
        {"a\n\r\n", u"a\r\n\r\r\n"},
        {"é€😀", u"é€😀"},
        {"\xf4\x8f\xbf\xbf", u"\xdbff\xdfff"},
        {"\xc3\x41", u"\xc3\x41"},
        {"\xc0\x8a", u"\xc0\x8a"},                 // an overlong line feed
        {"\xe0\x9f\xbf", u"\xe0\x9f\xbf"},         // overlong
        {"\xed\xa0\x80", u"\xed\xa0\x80"},         // a surrogate
        {"\xf4\x90\x80\x80", u"\xf4\x90\x80\x80"}, // above U+10FFFF
        {"\x80\xff\xf8\x88", u"\x80\xff\xf8\x88"},
        {"\xe2\x82", u"\xe2\x82"},
    };
    for (const auto& [text, units] : cases) {
        Firmware firmware;
        stub_console_write_utf8(text);
        EXPECT_THAT(firmware.writes, ElementsAre(units));
    }
}

TEST(Console, WritesInChunks)
{
    const auto x = [](size_t count) { return std::string(count, 'x'); };
    // A chunk is closed once it holds 126 units. The character that gets it there may take two, so
    // 125 and a surrogate pair or a line end make 127.
    const std::pair<std::string, std::vector<size_t>> cases[] = {
        {"", {}},
        {x(126), {126}},
        {x(127), {126, 1}},
        {x(125) + "\n", {127}},
        {x(125) + "😀x", {127, 1}},
        {x(300), {126, 126, 48}},
    };
    for (const auto& [text, expected] : cases) {
        Firmware firmware;
        stub_console_write_utf8(text.c_str());
        std::vector<size_t> sizes;
        for (const auto& write : firmware.writes)
            sizes.push_back(write.size());
        EXPECT_EQ(sizes, expected) << text.size();
    }
}

TEST(Console, WaitsForAKeyOrTheTimer)
{
    Firmware firmware;
    EFI_INPUT_KEY key = {};

    EXPECT_EQ(stub_wait_key_timeout(UINT32_MAX, key), EFI_TIMEOUT);
    // The timer counts in units of 100 ns, so the timeout is in microseconds: 4294967295 * 10
    // needs more than 32 bits.
    EXPECT_EQ(firmware.timer_ticks, 42'949'672'950);

    firmware.key_waiting = true;
    EXPECT_EQ(stub_wait_key_timeout(1, key), EFI_SUCCESS);
    EXPECT_EQ(key.UnicodeChar, u'k');

    for (const char* call : {"CreateEvent", "SetTimer", "WaitForEvent", "ReadKeyStroke"}) {
        firmware.fail(call);
        EXPECT_EQ(stub_wait_key_timeout(1, key), EFI_DEVICE_ERROR) << call;
    }

    firmware.system.ConIn = nullptr;
    EXPECT_EQ(stub_wait_key_timeout(1, key), EFI_UNSUPPORTED);
}

} // namespace
