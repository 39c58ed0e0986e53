/*
 * Exercises the boot heap on bare addresses, then the XZ decoder that allocates from it, then the
 * decoder's result texts and CRC-32. The heap is a set of globals, so a test has to set it before
 * allocating. The decoder tests take their heap, input and output from one arena, where poison
 * around the blocks exposes an access outside them, and read the count of live blocks to see what
 * was released.
 */
#include "boot/heap.h"
#include "boot/xz/library.h"
#include "boot/xz_unpack.h"
#include "tests/host/fake/arena.h"
#include "tests/support/process.h"

#include <gmock/gmock.h>

using namespace boot_heap;
using testing::ElementsAre;

namespace {

const char out_of_memory[] = "XZ decompressor ran out of memory";
const char not_xz[] = "Input is not in the XZ format (wrong magic bytes)";
const char unsupported[] = "Input was encoded with settings that are not supported by this XZ decoder";
const char corrupt[] = "XZ-compressed data is corrupt";
const char bug[] = "Bug in the XZ decompressor";

// A heap_next of 0 marks a heap that has not been used, and the next allocation then begins at
// heap_start. The live count must be reset too, because the heap rewinds when it reaches 0.
void set_heap(uint32_t start, uint32_t end)
{
    heap_start = start;
    heap_end = end;
    heap_next = 0;
    heap_live = 0;
}

uint32_t allocate(int32_t size)
{
    return address_of(boot_heap_alloc(size));
}

TEST(Heap, HandsOutAlignedBlocksUntilAllAreReleased)
{
    set_heap(0x1001, 0);
    // Addresses are rounded up to 8: 0x1001 gives 0x1008, and the next free byte 0x100d gives
    // 0x1010. The empty block takes no room, so the last request gets the same address, and the
    // refused negative size is not counted as live.
    EXPECT_EQ(allocate(5), 0x1008);
    EXPECT_EQ(allocate(0), 0x1010);
    EXPECT_EQ(allocate(-1), 0);
    EXPECT_EQ(allocate(INT32_MAX), 0x1010) << "an end of 0 is no limit";
    EXPECT_EQ(heap_live, 3);

    // A release looks at the count and not at the pointer, so null will do. The third one brings
    // the count to 0 and rewinds the heap.
    boot_heap_release(nullptr);
    boot_heap_release(nullptr);
    EXPECT_NE(heap_next, heap_start);
    boot_heap_release(nullptr);
    EXPECT_EQ(allocate(1), 0x1008);
}

TEST(Heap, KeepsItsQuirks)
{
    set_heap(0x1000, 0x1010);
    EXPECT_EQ(allocate(15), 0x1000);
    boot_heap_release(nullptr);

    EXPECT_EQ(allocate(16), 0) << "the last byte is never used";
    EXPECT_EQ(allocate(1), 0) << "a failure uses the heap up";

    boot_heap_release(nullptr);
    EXPECT_EQ(heap_live, -1);
    EXPECT_EQ(allocate(1), 0) << "a negative count frees nothing";
}

class XzUnpack : public testing::Test {
protected:
    XzUnpack()
    {
        // The vector is static and would otherwise still hold the messages of an earlier test.
        errors.clear();
        give_heap(64 * KiB);
        for (uint32_t i = 0; i < 3000; ++i)
            kernel += le(0xeb000000 + i % 50) + le(i); // branches, for the filter
        // The three extra bytes make 24003 in all, so the data does not end on a whole instruction
        // word for the filter.
        kernel += "odd";
    }

    void give_heap(uint32_t size)
    {
        const uint32_t start = address_of(arena.take(size));
        set_heap(start, start + size);
    }

    // Runs the xz tool on a scratch copy of the kernel and reads the file it writes beside it. The
    // default options are ones the decoder supports.
    Bytes compress(Command options = {"--check=crc32", "--arm", "--lzma2"})
    {
        const Path file = scratch_file(kernel);
        options.insert(options.begin(), "xz");
        options.push_back(file);
        output_of(options);
        return read_file(file.string() + ".xz");
    }

    int unpack(const char* input, size_t size)
    {
        // The output has exactly the size of the kernel, so one byte too many lands in poison.
        output = arena.take(kernel.size());
        // The error callback is a plain function pointer. Its lambda can therefore capture
        // nothing, which is why errors is static.
        return boot_xz_unpack(reinterpret_cast<const uint8_t*>(input), size,
                              reinterpret_cast<uint8_t*>(output),
                              [](const char* text) { errors.push_back(text); });
    }

    Arena arena;
    Bytes kernel;
    char* output = nullptr;
    static inline std::vector<std::string> errors;
};

TEST_F(XzUnpack, DecodesAStreamAndIgnoresWhatFollows)
{
    const Bytes payload = compress() + le(kernel.size());
    EXPECT_EQ(unpack(arena.place(payload), payload.size()), 0);
    EXPECT_TRUE(Bytes(output, kernel.size()) == kernel);
    EXPECT_THAT(errors, ElementsAre());
    EXPECT_EQ(heap_live, 0);
}

TEST_F(XzUnpack, ReportsEachKindOfBadInputOnce)
{
    const Bytes good = compress();
    Bytes wrong_check = good;
    // The stream ends in a 12-byte footer, whose field at 8 bytes from the end stores the index
    // size in words, less one. A stored 2 means 12 bytes. The block's check lies just before the
    // index, so its last byte is then 25 bytes from the end.
    const size_t index_size = (read_le(good, good.size() - 8) + 1) * 4;
    wrong_check[good.size() - 12 - index_size - 1] ^= 1;

    const std::pair<Bytes, const char*> cases[] = {
        {"This is not an XZ stream at all.", not_xz},
        {good.substr(0, good.size() / 2), corrupt},
        {wrong_check, corrupt},
        {compress({"--check=sha256"}), unsupported},
        {compress({"--check=crc32", "--x86", "--lzma2"}), unsupported},
    };
    for (const auto& [input, message] : cases) {
        errors.clear();
        EXPECT_EQ(unpack(arena.place(input), input.size()), -1);
        EXPECT_THAT(errors, ElementsAre(message));
        EXPECT_EQ(heap_live, 0);
    }
}

TEST_F(XzUnpack, TakesANullInputFromTheHeap)
{
    EXPECT_EQ(unpack(nullptr, 4096), -1);
    EXPECT_EQ(heap_live, 1) << "that block is never released";
    // A heap of exactly this size is one byte short, because the last byte is never used.
    const uint32_t needed = heap_next - heap_start;

    // First there is no room for that block, and then none for the decoder either.
    for (uint32_t size : {needed, needed / 2}) {
        give_heap(size);
        EXPECT_EQ(unpack(nullptr, 4096), -1);
        EXPECT_EQ(heap_live, 0);
    }
    EXPECT_THAT(errors, ElementsAre(not_xz, out_of_memory, out_of_memory));
}

TEST(XzResultMap, HasATextForEveryFailure)
{
    // The position in the array is the result code. Code 1, the end of the stream, is the one
    // success without a text, and 9 lies past the last known code.
    const char* const texts[] = {bug,    nullptr,     bug,     out_of_memory, bug,
                                 not_xz, unsupported, corrupt, corrupt,       bug};
    for (int result = 0; const char* text : texts)
        EXPECT_STREQ(boot_xz_result_map(result++), text);
}

TEST(Crc32, GivesTheStandardCheckValueAtAnyAlignment)
{
    // Fills the lookup table, which has to happen before the first checksum.
    xz_crc32_init();
    Arena arena;
    for (size_t offset = 0; offset < 4; ++offset) {
        // Arena blocks start at a multiple of 8, so the leading spaces put the digits at each
        // remainder from 0 to 3.
        const auto* text = reinterpret_cast<uint8_t*>(arena.place(Bytes(offset, ' ') + "123456789")) + offset;
        EXPECT_EQ(xz_crc32(text, 9, 0), 0xcbf43926);
        // Passing on the checksum of the first three digits must give the same value as one pass
        // over all nine.
        EXPECT_EQ(xz_crc32(text + 3, 6, xz_crc32(text, 3, 0)), 0xcbf43926);
    }
}

} // namespace
