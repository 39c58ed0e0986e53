/*
 * Feeds option text to the scanner, the tokenizer and the parsers for numbers, sizes and video
 * modes, and compares what they store and where they stop. The scanner and the video parser leave
 * their results in globals, which settings turns into one string for comparison. The others return
 * through pointers, and the unread rest of the text is checked as well.
 */
#include "stub/base/console.h"
#include "stub/options/options.h"
#include "stub/options/syntax.h"
#include "stub/options/video.h"
#include "tests/host/fake/firmware.h"

namespace {

std::string settings()
{
    return std::to_string(stub_log_threshold) + (stub_flag_noinitrd ? " noinitrd" : "") +
           (stub_flag_nochunk ? " nochunk" : "") + (stub_flag_novamap ? " novamap" : "") +
           (stub_flag_pci_dma_off ? " dma_off" : "") +
           (stub_video_request.kind != VideoKind::none ? " video" : "");
}

TEST(Options, SetWhatTheySay)
{
    // The later of quiet and efi=debug decides the threshold, while flags add up. A lone -- ends
    // the scan, but --=1 does not, and an open quote swallows the rest. The last text is cut at
    // 1023 characters: 1018 spaces leave room for five more, so quietly is read as quiet.
    const std::pair<std::string, const char*> cases[] = {
        {" \t ", "7"},
        {"quiet efi=debug", "10"},
        {"efi=debug quiet=0", "4"},
        {"QUIET quietly efi noinitrd=x nokaslr", "7 noinitrd"},
        {"efi=novamap efi=nochunk", "7 nochunk novamap"},
        {"efi=nochunk,novamap efi=", "7 novamap"},
        {"efi=,novamapx,xdebug, debug", "7"},
        {"efi=disable_early_pci_dma efi=other", "7 dma_off"},
        {"efi=no_disable_early_pci_dma,disable_early_pci_dma", "7"},
        {"-- quiet", "7"},
        {"--=1 quiet", "4"},
        {"\"quiet\" efi=\"novamap, debug\"", "4 novamap"},
        {"x=\"open quiet", "7"},
        {"àquiet", "4"}, // the second byte of à is 0xa0
        {"video video=auto video=EFIFB:auto", "7"},
        {"video=efifb:auto", "7 video"},
        {std::string(1018, ' ') + "quietly", "4"},
    };
    for (const auto& [text, expected] : cases) {
        Firmware firmware;
        EXPECT_EQ(stub_scan_options(text.c_str()), EFI_SUCCESS);
        EXPECT_EQ(settings(), expected) << text;
        // This flag is set whether or not the text has nokaslr in it.
        EXPECT_TRUE(stub_flag_nokaslr && stub_flag_unused_efi_is_clear());
        EXPECT_TRUE(firmware.holds_nothing_loose());
    }
    EXPECT_EQ(stub_scan_options(nullptr), EFI_SUCCESS);
}

TEST(Options, SplitIntoTokens)
{
    // A null value means that there was no equals sign, and an empty one that nothing followed it.
    // An equals sign in first place belongs to the name. A closing quote is dropped only at the
    // end of the token, so it stays in the name a".
    const struct {
        std::string text;
        const char* name;
        const char* value;
        const char* rest;
    } cases[] = {
        {"a=b=c  d", "a", "b=c", "d"},
        {"a= b", "a", "", "b"},
        {"=a", "=a", nullptr, ""},
        {"=a=b", "=a", "b", ""},
        {"\"a=b c\" d", "a", "b c", "d"},
        {"a=\"b c\" d", "a", "b c", "d"},
        {"\"a\"=b", "a\"", "b", ""},
        {"a=b\"c d\"", "a", "b\"c d\"", ""},
        {"a=\"", "a", "", ""},
        {"\"", "", nullptr, ""},
    };
    // Each case is copied because the tokenizer ends the name and value inside the text itself.
    for (auto c : cases) {
        SCOPED_TRACE(c.text);
        const char *name, *value;
        EXPECT_STREQ(stub_opt_next_token(c.text.data(), name, value), c.rest);
        EXPECT_STREQ(name, c.name);
        EXPECT_STREQ(value, c.value);
    }
}

TEST(OptionValues, Integers)
{
    // The result is 0 for no number, 1 for a number, 2 when a comma followed and was skipped, and
    // 3 when a dash follows, which is left in place for a range. Empty text leaves the value at
    // 99, but x sets it to 0. 4294967297 is 2^32 + 1 and keeps its low 32 bits.
    const struct {
        const char* text;
        int result;
        int32_t value;
        const char* rest;
    } cases[] = {
        {nullptr, 0, 99, nullptr}, {"", 0, 99, ""},     {"x", 0, 0, "x"},         {"-0x10 ", 1, -16, " "},
        {"010,2", 2, 8, "2"},      {"3-5", 3, 3, "-5"}, {"4294967297", 1, 1, ""},
    };
    for (auto c : cases) {
        int32_t value = 99;
        EXPECT_EQ(stub_opt_get_int(c.text, &value), c.result);
        EXPECT_EQ(value, c.value);
        EXPECT_STREQ(c.text, c.rest);
    }
}

TEST(OptionValues, IntegerLists)
{
    // The first element is the count and takes one place of the capacity, so 3 places hold two
    // numbers. With capacity 0 the numbers are only counted: 1,3-1000 gives 1 + 998 = 999. A range
    // that runs downwards stops the parse at its dash.
    const struct {
        const char* text;
        int32_t capacity;
        std::vector<int32_t> expected;
        const char* rest;
    } cases[] = {
        {"1,3-5,9", 9, {5, 1, 3, 4, 5, 9}, ""},
        {"-2--1,7-7 8", 9, {3, -2, -1, 7}, " 8"},
        {"1,x", 9, {1, 1}, "x"},
        {"1,5-3,9", 9, {1, 1}, "-3,9"},
        {"-3-", 9, {0}, "-"},
        {"1,-3-x", 9, {1, 1}, "-x"},
        {"-3--", 0, {0}, "--"},
        {"-2-0", 9, {3, -2, -1, 0}, ""},
        {"1,2,3", 3, {2, 1, 2}, "3"},
        {"1-1000", 3, {2, 1, 2}, "1000"},
        {"1", 1, {0}, "1"},
        {"1,3-1000", 0, {999}, ""},
    };
    for (const auto& c : cases) {
        std::vector<int32_t> values(c.expected.size());
        EXPECT_STREQ(stub_opt_get_int_list(c.text, c.capacity, values.data()), c.rest) << c.text;
        EXPECT_EQ(values, c.expected) << c.text;
    }
}

TEST(OptionValues, Sizes)
{
    // Each suffix is worth ten more bits and only one letter is read, so 1kb leaves the b. 17E is
    // 2^64 + 2^60, and the part above 64 bits is lost.
    const std::tuple<const char*, uint64_t, const char*> cases[] = {
        {"12", 12, ""},         {"1kb", 1 << 10, "b"},  {"0x10M", 16 << 20, ""}, {"3g@", 3ull << 30, "@"},
        {"1T", 1ull << 40, ""}, {"1p", 1ull << 50, ""}, {"17E", 1ull << 60, ""}, {"5x", 5, "x"},
    };
    for (const auto& [text, size, rest] : cases) {
        const char* end;
        EXPECT_EQ(stub_opt_parse_size(text, &end), size) << text;
        EXPECT_STREQ(end, rest);
    }
    EXPECT_EQ(stub_opt_parse_size("2K", nullptr), 2048);
}

TEST(VideoOption, TheLastWellFormedElementWins)
{
    // The kind, and then the fields that it calls for.
    const std::pair<const char*, std::vector<int64_t>> cases[] = {
        {"mode=0x10", {1, 16}},
        {"auto,mode=010,junk", {1, 8}},
        {"mode=", {1, 0}},
        {"mode=4294967297", {1, 1}},
        {"mode=3x,mode=-1,mode=1 ", {0}},
        {"010x768", {2, 10, 768, -1, 0}},
        {"1024x768-rgb", {2, 1024, 768, 0, 0}},
        {"1x1-8,1024x768-bgr", {2, 1024, 768, 1, 0}},
        {"1024x768-16,", {2, 1024, 768, -1, 16}},
        {"1024x768-256", {2, 1024, 768, -1, 0}},
        {"mode=1,1024X768,1024x,x768,1024x768-,1024x768-rgbx,1024x768-rgb-32,1024x768-abc", {1, 1}},
        {",list,,auto,", {3}},
        {"list,automatic,Auto", {4}},
    };
    // A malformed element leaves the request as it was, and a good one replaces it whole: the
    // depth 8 of 1x1-8 is gone after 1024x768-bgr. Mode numbers may be octal, so 010 is 8, but a
    // width of 010 is 10. A mode number is read back through width.
    for (const auto& [text, expected] : cases) {
        const VideoRequest& request = stub_video_request = {};
        stub_parse_video_option(text);

        std::vector<int64_t> fields = {static_cast<int64_t>(request.kind), request.width, request.height,
                                       request.pixel_format, request.depth};
        // Drops the fields that have no meaning for the kind expected.
        fields.resize(expected.size());
        EXPECT_EQ(fields, expected) << text;
    }
    // The request is a global, and a leftover one would show up in settings.
    stub_video_request = {};
}

} // namespace
