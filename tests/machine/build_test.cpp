// The file that the build makes, and what the build refuses.

#include "runtime/address.h"
#include "tests/machine/image.h"
#include "tests/support/guids.h"
#include "tests/support/process.h"

#include <gmock/gmock.h>

#include <unistd.h>

using testing::HasSubstr;

namespace {

Bytes words(std::initializer_list<uint32_t> values)
{
    Bytes bytes;
    for (uint32_t value : values)
        bytes += le(value);
    return bytes;
}

TEST(ImageFile, HasItsHeaders)
{
    // An odd size, so that the rounding of the sections has something to do; the bss size comes
    // back in the extra table below.
    const Image image(noise(5001), "0x5bacc");
    const uint32_t length = image.file.size();
    const uint32_t data = round_up(image["boot_payload_end"], 0x1000);
    const uint32_t text_size = data - 0x1000;
    // In memory the data section goes on past the end of the file, since bss is not stored; the
    // section header therefore has this size and the smaller length - data side by side.
    const uint32_t data_size = round_up(image["boot_bss_end"] + 0x1000 + 0x10000 - data, 0x200);
    const uint32_t nop = 0xe1a00000;

    // The file starts as code and as a PE file at once. The low half of 0xe2255a4d is "MZ", and as
    // an instruction it flips bits of r5, which the second copy flips back. 0xea0003f6 at 0x20 is
    // a branch to 0x20 + 8 + 0x3f6 * 4 = 0x1000, past the headers. The last word, 0x40, is where
    // the PE header begins.
    EXPECT_EQ(image.file.substr(0, 0x40),
              words({0xe2255a4d, 0xe2255a4d, nop, nop, nop, nop, nop, nop, 0xea0003f6, 0x016f2818, 0, length,
                     0x04030201, 0x45454545, image["boot_extra_table"], 0x40}));
    EXPECT_EQ(image.file.substr(0x40, 0x18),
              "PE" + from_hex("0000 c201 0200") + zeros(12) + from_hex("9000 0603"));
    // These 0x90 bytes are the size that the header before them announces as 9000. The final 6
    // counts the data directories of 8 bytes each, which are the 48 zeros.
    EXPECT_EQ(
        image.file.substr(0x58, 0x90),
        from_hex("0b01 02 14") +
            words({text_size, data_size, 0, image["stub_image_entry"], 0x1000, data, 0,  0x1000, 0x200, 0,
                   3,         0,         0, data + data_size,          0x1000, 0,    10, 0,      0,     0,
                   0,         0,         6}) +
            zeros(48));
    // Two section headers of 40 bytes and two instructions end at 0xe8 + 80 + 8 = 0x140; zeros
    // fill the rest up to the code at 0x1000.
    EXPECT_EQ(image.file.substr(0xe8, 0x1000 - 0xe8),
              ".text" + zeros(3) + words({text_size, 0x1000, text_size, 0x1000, 0, 0, 0, 0x60000020}) +
                  ".data" + zeros(3) +
                  words({data_size, data, length - data, data, 0, 0, 0, 0xc0000040, 0xe320f000, 0xe320f000}) +
                  zeros(0x1000 - 0x140));

    // The leading 6 counts the words after it. The first value points to the word at the payload's
    // end that holds the size of the unpacked kernel.
    EXPECT_EQ(image.file.substr(image["boot_extra_table"], 28),
              le(6) + "QVMH" + words({image["boot_payload_end"] - 4, 0x5bacc, 0x8000, 0x10000, 0}));
    // The bss begins right where the file ends, so the file's padding must not be counted as part
    // of it.
    EXPECT_EQ(image["boot_bss_start"], length);
    EXPECT_EQ(length % 0x200, 0);
}

TEST(ImageFile, HasItsPayloadAndItsVariables)
{
    const Image image(probe_kernel());
    const uint32_t payload = image["boot_payload"];
    const uint32_t size_word = image["boot_payload_end"] - 4;
    const uint32_t got = image["boot_got"];

    EXPECT_LE(payload, 0xe4b4);
    // The size word is not part of the xz stream and has to be cut off before the xz tool reads
    // it.
    const Path stream = scratch_file(image.file.substr(payload, size_word - payload));
    EXPECT_THAT(output_of({"xz", "--robot", "--list", "-vv", stream}),
                testing::ContainsRegex("CRC32.*--arm --lzma2"));
    // The paths are passed as arguments of the script instead of being pasted into it, so the
    // shell does not interpret them.
    output_of({"sh", "-c", "xz -d <\"$0\" | cmp - \"$1\"", stream, scratch_file(image.kernel)});
    EXPECT_EQ(image.file.substr(size_word, got - size_word),
              le(image.kernel.size()) + zeros(got - size_word - 4));

    std::vector<uint32_t> got_words, globals;
    for (uint32_t word = got; word < image["boot_got_end"]; word += 4)
        got_words.push_back(read_le(image.file, word));
    for (const char* name : {"boot_payload", "boot_payload_end", "boot_halt", "heap_start", "heap_end",
                             "heap_next", "heap_live", "xz_crc32_table"})
        globals.push_back(image[name]);
    // The linker chooses the order of the entries, but not which there are: one more or one fewer
    // fails. Each holds the address that the symbol has in an image linked at 0.
    EXPECT_THAT(got_words, testing::UnorderedElementsAreArray(globals));

    const std::pair<const char*, Bytes> variables[] = {
        {"stub_path_converter", le(0)},      {"stub_video_request", zeros(20)},
        {"stub_log_threshold", le(7)},       {"stub_guid_screen_table", guid_bytes(guid::screen)},
        {"stub_system_table", le(0)},        {"stub_guid_cpu_state_table", guid_bytes(guid::cpu_state)},
        {"stub_cpu_state", le(0)},           {"stub_flag_nokaslr", le(1, 1)},
        {"stub_flag_unused_efi", zeros(1)},  {"stub_flag_noinitrd", zeros(1)},
        {"stub_flag_nochunk", zeros(1)},     {"stub_flag_novamap", zeros(1)},
        {"stub_flag_pci_dma_off", zeros(1)},
    };
    // The variables follow the table without gaps, so each one's expected address is the end of
    // the one before.
    uint32_t next = image["boot_got_end"];
    for (const auto& [name, value] : variables) {
        EXPECT_EQ(image[name], next) << name;
        EXPECT_EQ(image.file.substr(next, value.size()), value) << name;
        next += value.size();
    }
    // Behind the last variable only padding to the next 0x200 is allowed, which catches a variable
    // that the list does not name.
    EXPECT_EQ(image.file.substr(next), zeros(round_up(next, 0x200) - next));
}

Outcome make_image(const Path& kernel, const Path& image, const std::string& bss = "")
{
    // As a user runs it, not as a child of "make test".
    Command command = {"env", "--unset=MAKEFLAGS", "--unset=MAKELEVEL", "--chdir=" + source_folder.string()};
    command.insert(command.end(), {"make", "image", "KERNEL=" + kernel.string(), "IMAGE=" + image.string(),
                                   "KERNEL_BSS=" + bss});

    // Root can read any file, unless it gives that right up.
    if (geteuid() == 0 && status(kernel).permissions() == std::filesystem::perms::none)
        command.insert(command.begin(), {"setpriv", "--bounding-set=-dac_override,-dac_read_search"});
    return Process(command).finish();
}

TEST(MakeImage, GivesTheSameBytesForTheSameInputAndNeverStaleOnes)
{
    const Path folder = scratch_folder();
    // Blanks, a quote, $( ) and # all mean something to make or to the shell, and must get through
    // both unchanged.
    const Path kernel = folder / "it's a $(kernel), #1";
    const Path image = folder / "-an image";

    const auto make = [&](const Bytes& contents, const std::string& bss) {
        write_file(kernel, contents);
        // Every version of the kernel gets the same old time, so a build that relied on time
        // stamps would keep the previous image.
        last_write_time(kernel, std::filesystem::file_time_type{});
        const Outcome outcome = make_image(kernel, image, bss);
        EXPECT_EQ(outcome.exit_code, 0);
        // The dots around the kernel's part of the message stand for brackets. The contents "one"
        // and "two" are both 3 bytes long, so not even the size tells them apart.
        EXPECT_THAT(
            outcome.output,
            testing::MatchesRegex(".*-an image: [0-9]+ bytes .kernel 3, compressed [0-9]+, bss [0-9]+.\n"));
        EXPECT_EQ(std::ranges::count(outcome.output, '\n'), 1);
        return read_file(image);
    };

    const Bytes first = make("one", "16");
    EXPECT_TRUE(make("two", "16") != first);
    EXPECT_TRUE(make("one", "") != first);
    // A leading zero does not mean octal: 016 is 16 here, not 14.
    EXPECT_TRUE(make("one", "016") == first);
    EXPECT_TRUE(Image("one", "0x10").file == first);
    // Nothing temporary may stay behind in the user's folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 3)
        << "the kernel, the image and its ELF";

    // The image's name becomes a link to the old file. A build that replaced the link itself would
    // leave the target as it was.
    rename(image, folder / "target");
    create_symlink(folder / "target", image);
    make("two", "16");
    EXPECT_TRUE(read_file(folder / "target") != first) << "a link is written through";
}

TEST(MakeImage, RefusesBadInputInOneLineAndKeepsTheOldImage)
{
    const Path image = scratch_file("old");
    const Path kernel = scratch_file("kernel");
    const Path empty = scratch_file("");
    const Path secret = scratch_file("secret");
    // The file exists but nobody may read it; make_image gives up root's right to do so anyway.
    permissions(secret, std::filesystem::perms::none);

    // The kernel has 6 bytes, and 0x1ffaffb is 33533947, so the sum is one byte above the limit.
    // 0x10000000000000000 is 2^64, which must be refused too and not wrap to 0.
    const struct {
        Path kernel;
        Path image;
        std::string bss;
        std::string complaint;
    } cases[] = {
        {"", image, "", "usage: make image KERNEL="},
        {"missing", image, "", "missing: no such file"},
        {image.parent_path(), image, "", image.parent_path().string() + ": not a regular file"},
        {secret, image, "", secret.string() + ": not readable"},
        {empty, image, "", empty.string() + ": the file is empty"},
        {kernel, image, "12k", "KERNEL_BSS=12k: not a decimal or 0x-hexadecimal number"},
        {kernel, image, "-1", "KERNEL_BSS=-1: not a"},
        {kernel, image, "0x1ffaffb",
         "does not fit: 6 bytes plus 33533947 of bss are 33533953, and the limit is 33533952"},
        {kernel, image, "0x10000000000000000", "does not fit"},
        {kernel, image / "image", "", "there is no folder"},
        {kernel, image.parent_path() / "new/", "", "not a file name"},
        {image, image, "", "would overwrite the kernel"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = make_image(c.kernel, c.image, c.bss);
        EXPECT_NE(outcome.exit_code, 0);
        EXPECT_THAT(outcome.output, HasSubstr(c.complaint));
        // A complaint is a single line, without further messages from make.
        EXPECT_EQ(std::ranges::count(outcome.output, '\n'), 1) << outcome.output;
        EXPECT_EQ(read_file(image), "old");
    }
    // One byte less than in the table above fits exactly, which pins the limit from both sides.
    EXPECT_EQ(make_image(kernel, image, "0x1ffaffa").exit_code, 0);
}

/// A copy of the image's parts, with one more object in an archive.
Path parts_with(const std::string& archive, const std::string& file_name, const std::string& source)
{
    // Works on copies, so the added object does not reach the real archives or the next case.
    const Path parts = scratch_folder();
    for (const char* name :
         {"image.ld", "libboot.a", "libdecoder.a", "libfdt.a", "libruntime.a", "libstub.a"})
        copy(arm_folder / name, parts);

    write_file(parts / file_name, source);
    // With -fpic the compiler reaches an external variable through the global offset table, which
    // is what some of the checks look for.
    output_of(
        {"arm-none-eabi-gcc", "-march=armv4", "-fpic", "-c", parts / file_name, "-o", parts / "added.o"});
    output_of({"arm-none-eabi-ar", "r", parts / archive, parts / "added.o"});
    return parts;
}

TEST(BuildChecks, RefuseCodeThatDependsOnItsAddress)
{
    // The image runs wherever it was loaded, so a stored address is right only after it has been
    // adjusted. What is refused depends on the archive: each source breaks one rule of the archive
    // that it is added to, and the complaint has to name the symbol or the kind of data.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"libstub.a", "extern int x; int f(void) { return x; }", "reaches x through boot_got"},
        {"libboot.a", "extern int x; int f(void) { return x; }", "reaches x through boot_got"},
        {"libfdt.a", "void boot_heap_release(void*); void f(void) { boot_heap_release(0); }",
         "uses boot_heap_release"},
        {"libstub.a", "int counter;", "uses bss"},
        {"libruntime.a", "int counter = 1;", "has initialised variables"},
        {"libstub.a", "const char* const names[] = {\"a\"};", "holds the absolute address"},
        {"libdecoder.a", "void f(void); void (*const table[])(void) = {f};",
         "holds the absolute address of f"},
        {"libstub.a", "void g(void); void f(void) { g(); }", "needs g, which nothing defines"},
    };
    for (const auto& [archive, source, complaint] : cases) {
        const Outcome outcome =
            Process({source_folder / "image/check-addressing", parts_with(archive, "added.c", source)})
                .finish();
        EXPECT_NE(outcome.exit_code, 0) << source;
        EXPECT_THAT(outcome.output, HasSubstr(complaint));
    }
}

TEST(BuildChecks, RefuseCodeInTheWrongPlace)
{
    // Each source puts something where the layout has no room for it: it makes the flush code
    // larger, puts a word among the headers ahead of the entry point, adds 1 MiB of code, or uses
    // a section that the linker script does not place.
    const std::pair<const char*, const char*> cases[] = {
        {".section .boot.cache_flush, \"axR\"; .space 0x400",
         "the self-copy could overwrite the flush methods"},
        {".section .image.headers, \"ax\"; .word 0", "boot_entry must be the first code"},
        {".text; .space 0x100000", "must fit in the two sections"},
        {".section .elsewhere, \"axR\"; .word 0", "unplaced orphan section"},
    };
    for (const auto& [source, complaint] : cases) {
        const Path image = scratch_file("old");
        // Calls the script directly instead of going through make, because only the script can be
        // given a changed set of parts.
        const Outcome outcome = Process({source_folder / "image/make-image",
                                         parts_with("libboot.a", "added.s", source + std::string("\n")),
                                         scratch_file("kernel"), image})
                                    .finish();
        EXPECT_NE(outcome.exit_code, 0) << source;
        EXPECT_THAT(outcome.output, HasSubstr(complaint));
        // A link that fails must not have touched the image that is already there.
        EXPECT_EQ(read_file(image), "old");
    }
}

} // namespace
