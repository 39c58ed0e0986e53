// Each CPU family's CP15 operations, in order.

#include "tests/machine/traced_cpu.h"

#include <gmock/gmock.h>

namespace {

constexpr uint32_t image_address = 0x41000000;
constexpr uint32_t kernel = 0x40008000;
// Or-ed into the kernel's address, whose bit 0 is clear: the flush then gets 0x40008001.
constexpr uint32_t deferred = 1;

const Image& image()
{
    static const Image made("kernel");
    return made;
}

std::string trace_of(TracedCpu& cpu, const char* routine, uint32_t kernel_register = kernel,
                     uint32_t start = 0x1010, uint32_t end = 0x1101)
{
    cpu.call(routine, kernel_register, start, end);
    const std::string trace = cpu.take_trace();
    EXPECT_THAT(trace, testing::StartsWith("MIDR?"));
    // sizeof counts the terminating zero, so this skips 6 characters: MIDR? and the space after
    // it. If nothing follows the MIDR read, min gives an empty string where substr(6) would throw.
    return trace.substr(std::min(trace.size(), sizeof "MIDR?"));
}

// IDs that must behave alike, and the trace expected of each call. An empty string means that the
// routine does nothing after reading the MIDR.
struct Family {
    std::vector<uint32_t> ids;
    std::string enable;
    std::string flush;
    std::string deferred_flush;
    std::string disable;
};

/// The eviction reads start at the 64-byte line of the flush's own code.
std::string reads(const std::string& trace, uint32_t size, uint32_t line)
{
    // The address depends on where the flush code lies, so it is read out of the trace and then
    // checked against the symbol. stoul stops at the dots of the range.
    const uint32_t first = std::stoul(trace.substr(trace.find('(') + 1), nullptr, 16);
    EXPECT_EQ(first % 64, 0);
    EXPECT_NEAR(first, image_address + image()["boot_mmu_v4_flush"], 128);
    return "CTR? load(" + hex(first) + ".." + hex(first + size - line) + "/" + hex(line) +
           ") ICIALL DCIALL DSB";
}

TEST(CacheMethods, EachFamilyIssuesItsOperationsInOrder)
{
    // SCTLR starts with A and TRE set, which only some methods clear.
    constexpr uint32_t initial_control = 0x10000002;

    const std::string tables = "TTBR0=40004000 DACR=ffffffff ";
    const std::string v4_on = "DSB TLBIALL SCTLR? " + tables + "SCTLR=1000503f SCTLR? TLBIALL";
    // Disabling starts from the SCTLR that enabling wrote and clears 0xd, the MMU, data cache and
    // write buffer: 503f becomes 5032. The instruction cache, bit 12, stays on.
    const std::string v4_off = "SCTLR? SCTLR=10005032 IDCIALL TLBIALL";
    const std::string by_reading = "by reading";

    std::string by_index;
    // The index is in bits 26 to 31, the segment from bit 5 up, and both count down. Segment 7
    // gives fc0000e0..e0 in steps of 0x4000000, which is 64 operations.
    for (int segment = 7; segment >= 0; --segment)
        by_index += "DCCISW(" + hex(0xfc000000 | segment << 5) + ".." + hex(segment << 5) + "/4000000) ";

    // An ID for every row of the table, and for the ones that an earlier or a later row could take by
    // mistake.
    const Family families[] = {
        {{0x41560610, 0x41027100, 0x41827100, 0x55027000, 0x00000000, 0x41041a20, 0x41079000, 0x66015260},
         "",
         "",
         "",
         ""},
        {{0x41807204}, v4_on, "", "", v4_off},
        {{0x4401a118, 0x6901b119, 0x56056931, 0x41029200, 0x69052100}, v4_on, by_reading, "", v4_off},
        {{0x41069265, 0x41169260, 0x56158400, 0x56251311, 0x4106a262},
         v4_on,
         "DCCITEST DCCITEST DCCITEST ICIALL DSB",
         "",
         v4_off},
        {{0x41807400, 0x41027400},
         "DREGION7=3f TTBR0=80 DACR=80 DAP=c000 V3CIALL SCTLR? SCTLR=1000000f V3CIALL",
         "V3CIALL",
         "",
         "SCTLR? SCTLR=10000002 V3CIALL"},
        {{0x41029400, 0x41059461},
         "DREGION7=3f IREGION7=3f TTBR0=80 TTBR1=80 DACR=80 IAP=c000 DAP=c000 DSB ICIALL DCIALL SCTLR? SCTLR=1000102f ICIALL DCIALL",
         by_index + "ICIALL DSB",
         "",
         "SCTLR? SCTLR=10001022 DSB DCIALL ICIALL"},
        {{0x66015261, 0x66055263},
         "IDCIALL DSB TLBIALL SCTLR? " + tables + "SCTLR=1000100f SCTLR? TLBIALL",
         "DCCIALL ICIALL DSB",
         "",
         "SCTLR? SCTLR=10001002 IDCIALL TLBIALL"},
        {{0x4107b362},
         "SCTLR? SCTLR=10400000 DSB TLBIALL SCTLR? " + tables + "SCTLR=1040503d SCTLR? TLBIALL",
         "DCCIALL ICIALL UCCIALL DSB",
         "ICIALL DSB",
         "SCTLR? SCTLR=10405030 IDCIALL TLBIALL"},
        {{0x412fc0f1, 0x410fb767},
         "SCTLR? SCTLR=10000022 ISB ID_MMFR0? DSB TLBIALL SCTLR? TTBCR? TTBR0=40004000 DACR=fffffffd TTBCR=7fffffe8 CP15ISB SCTLR=40503d SCTLR? CP15ISB",
         "SCTLR? ID_MMFR1? CTR? DCCIMVAC(1000..1100/40) " + barriers,
         "SCTLR? " + barriers,
         "SCTLR? SCTLR=405038 TLBIALL BPIALL DSB CP15ISB"},
    };

    for (const Family& family : families) {
        for (uint32_t id : family.ids) {
            SCOPED_TRACE("MIDR " + hex(id));
            TracedCpu cpu(image(), image_address);
            cpu.cp15["MIDR"] = id;
            cpu.cp15["SCTLR"] = initial_control;
            // All ones show which bits the ARMv7 method clears: 7fffffe8 lacks bit 31, the long
            // descriptor format, bit 4, which stops walks through TTBR0, and bits 0 to 2, which
            // shrink the range of TTBR0.
            cpu.cp15["TTBCR"] = 0xffffffff;
            // A core without a cache type register returns its MIDR for CTR. The flush must then
            // read a fixed 64 KiB in 32-byte lines, whatever those bits would mean as a cache
            // type.
            if (family.flush == by_reading)
                cpu.cp15["CTR"] = id;

            EXPECT_EQ(trace_of(cpu, "boot_caches_enable"), family.enable);
            const std::string flush = trace_of(cpu, "boot_caches_flush");
            EXPECT_EQ(flush, family.flush == by_reading ? reads(flush, 0x10000, 32) : family.flush);
            EXPECT_EQ(trace_of(cpu, "boot_caches_flush", kernel | deferred), family.deferred_flush);
            EXPECT_EQ(trace_of(cpu, "boot_caches_disable"), family.disable);
        }
    }
}

TEST(CacheMethods, Armv4ReadsTwiceTheCacheThatItIsToldOf)
{
    // Bits 18 to 21 give the size as 512 << n, bit 14 adds half of it, and bits 12 and 13 give the
    // line as 8 << n. The first case is 16 KiB, read as 0x8000 bytes; the second is 768 bytes,
    // read as 0x600.
    const std::tuple<uint32_t, uint32_t, uint32_t> cases[] = {{5 << 18 | 2 << 12, 0x8000, 32},
                                                              {1 << 14, 0x600, 8}};
    for (const auto& [cache_type, size, line] : cases) {
        TracedCpu cpu(image(), image_address);
        cpu.cp15["MIDR"] = 0x41029200;
        cpu.cp15["CTR"] = cache_type;
        const std::string trace = trace_of(cpu, "boot_caches_flush");
        EXPECT_EQ(trace, reads(trace, size, line));
    }
}

TEST(CacheMethods, Armv7CleansExactlyTheLinesOfTheRange)
{
    TracedCpu cpu(image(), image_address);
    // This call has to come first: it finds bit 5 of SCTLR clear and sets it, which enables the
    // CP15 barriers. The later flushes on this CPU find it set and write nothing.
    EXPECT_EQ(trace_of(cpu, "boot_caches_flush", kernel | deferred), "SCTLR? SCTLR=20 ISB " + barriers);

    // The end is exclusive. One range crosses 0x80000000, where a signed comparison would go
    // wrong, and one ends at 4 GiB, where the end wraps to 0. Yet 0 to 0 is empty, not the whole
    // address space.
    const std::tuple<uint32_t, uint32_t, std::string> cases[] = {
        {0x1000, 0x1040, "DCCIMVAC(1000) "},
        {0x7fffffff, 0x80000041, "DCCIMVAC(7fffffc0..80000040/40) "},
        {0xffffff80, 0, "DCCIMVAC(ffffff80..ffffffc0/40) "},
        {0x1000, 0x1000, ""},
        {0, 0, ""},
    };
    for (const auto& [start, end, lines] : cases)
        EXPECT_EQ(trace_of(cpu, "boot_caches_flush", kernel, start, end),
                  "SCTLR? ID_MMFR1? CTR? " + lines + barriers);

    cpu.cp15["ID_MMFR1"] = 1 << 16;
    EXPECT_EQ(trace_of(cpu, "boot_caches_flush"), "SCTLR? ID_MMFR1? DCCIALL " + barriers);
}

TEST(CacheMethods, Armv7WithoutAnMmuGetsOnlyItsCaches)
{
    TracedCpu cpu(image(), image_address);
    cpu.cp15["ID_MMFR0"] = 0x00210030;
    cpu.cp15["SCTLR"] = 0x20;
    EXPECT_EQ(trace_of(cpu, "boot_caches_enable"),
              "SCTLR? ID_MMFR0? DSB SCTLR? CP15ISB SCTLR=40503c SCTLR? CP15ISB");
    // This would be the last entry of a section table, so zero shows that none was built.
    EXPECT_EQ(cpu.ram.word(kernel - 4), 0);
}

TEST(SectionMap, CachesTheWindowAndTheRunningCode)
{
    constexpr uint32_t armv5 = 0x41069265, armv7 = 0x412fc0f1;
    // The window is 256 sections of 1 MiB, fewer if it reaches 4 GiB. Code outside it gets its own
    // section and the next, because it may cross a boundary; section 0xfff has no next one.
    const struct {
        const char* what;
        uint32_t id;
        uint32_t kernel;
        uint32_t image;
        // The kernel's address minus 0x4000, rounded down to the 16 KiB boundary that TTBR0 needs:
        // 0x40009000 gives 0x40004000, not 0x40005000.
        uint32_t table;
        std::vector<std::pair<uint32_t, uint32_t>> cached; // first and last section
    } cases[] = {
        {"code in the window", armv5, 0x40009000, 0x41000000, 0x40004000, {{0x400, 0x4ff}}},
        {"code above it", armv7, 0x00008000, 0x50000000, 0x00004000, {{0x000, 0x0ff}, {0x500, 0x501}}},
        {"a window that starts inside a section",
         armv7,
         0x40048000,
         0x41000000,
         0x40044000,
         {{0x401, 0x500}}},
        {"a section boundary inside the code",
         armv7,
         0x40008000,
         0x600fee00,
         0x40004000,
         {{0x400, 0x4ff}, {0x600, 0x601}}},
        {"a window that reaches 4 GiB",
         armv7,
         0xf8008000,
         0x10000000,
         0xf8004000,
         {{0x100, 0x101}, {0xf80, 0xfff}}},
        {"code in the last section",
         armv7,
         0x40008000,
         0xfff00000,
         0x40004000,
         {{0x400, 0x4ff}, {0xfff, 0xfff}}},
    };
    for (const auto& c : cases) {
        TracedCpu cpu(image(), c.image);
        cpu.cp15["MIDR"] = c.id;
        cpu.call("boot_caches_enable", c.kernel);
        EXPECT_EQ(cpu.cp15["TTBR0"], c.table) << c.what;

        for (uint32_t section = 0; section < 4096; ++section) {
            const bool cached = std::ranges::any_of(
                c.cached, [&](auto range) { return section >= range.first && section <= range.second; });
            // 0xc12 is an uncached section with full access, and on ARMv7 its bit 4 forbids
            // execution. Caching adds 0xc, and on ARMv7 bit 4 has to go as well, or the running
            // code could not be fetched.
            const uint32_t bits = !cached ? 0xc12 : c.id == armv7 ? 0xc0e : 0xc1e;
            ASSERT_EQ(hex(cpu.ram.word(c.table + 4 * section)), hex(section << 20 | bits)) << c.what;
        }
        EXPECT_EQ(cpu.ram.word(c.table - 4) | cpu.ram.word(c.table + 0x4000), 0) << c.what;
    }
}

} // namespace
