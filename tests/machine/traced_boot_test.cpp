// Whole boots on the traced CPU: what is decided, and what happens in which order.

#include "tests/machine/traced_cpu.h"
#include "tests/support/tree.h"

#include <gmock/gmock.h>

#include <regex>

using testing::EndsWith;
using testing::HasSubstr;

namespace {

// The tree that boot() passes offers usable memory from ram_start on, and the kernel is expected
// 0x8000 above that, at 0x10208000. The tree's own address is not a multiple of 64, so cleaning it
// has to begin in the middle of a line.
constexpr uint32_t ram_start = 0x10200000;
constexpr uint32_t kernel = ram_start + 0x8000;
constexpr uint32_t tree = 0x20000010;
constexpr uint32_t machine_type = 0x1234;

// The trace of cleaning from start up to, but not including, end. lines(0x20000010, 0x20001244)
// gives 20000000..20001240, because the last byte, 0x20001243, is in the line at 20001240. The
// range has to touch at least two lines, as take_trace() writes a single operation without an end
// and a step.
std::string lines(uint32_t start, uint32_t end)
{
    return "DCCIMVAC(" + hex(start & ~63) + ".." + hex((end - 1) & ~63) + "/40)";
}

// Has to come before the run, since the trace is written while the CPU executes. The marks belong
// to offsets in the image, so they also work in a copy that has moved.
void mark_steps(TracedCpu& cpu)
{
    cpu.mark("boot_caches_enable", "on");
    cpu.mark("boot_caches_flush", "flush");
    cpu.mark("boot_unpack_payload", "unpack");
    cpu.mark("boot_caches_disable", "off");
}

std::string marks_in(const std::string& trace)
{
    // Keeps the marks with their brackets and drops the operations between them, so that traces
    // can be compared by the order of steps alone. This relies on operation names without angle
    // brackets.
    return std::regex_replace(trace, std::regex("(^|>)[^<]*"), "$1");
}

void expect_kernel(const TracedCpu& cpu, const Image& image, uint32_t r1)
{
    EXPECT_THAT((std::array{cpu.reg(0), cpu.reg(1), cpu.reg(2)}), testing::ElementsAre(0, r1, tree));
    EXPECT_TRUE(cpu.ram.holds(kernel, image.kernel));
}

/// The trace of a boot on the direct road.
std::string boot(TracedCpu& cpu, const Image& image)
{
    // The memory node begins at 0 and the usable range only at ram_start, so a kernel at
    // 0x10208000 shows that the narrower range decided its place.
    cpu.ram.write(tree, make_tree({{"chosen", "orvax,usable-memory-range", cells({ram_start, 0x1000000})},
                                   {"memory", "device_type", string_value("memory")},
                                   {"memory", "reg", cells({0, 0x80000000})}}));
    // The 0xbad in r0 must not get through: expect_kernel() wants a 0 there.
    EXPECT_TRUE(cpu.run("boot_image_start", kernel, 0xbad, machine_type, tree));
    expect_kernel(cpu, image, machine_type);
    return cpu.take_trace();
}

TEST(TracedBoot, MovesAndDefersExactlyWhenItMust)
{
    // In the deferred orders the caches stay off until the last check is over. A move is followed
    // by a second check, because the copy starts again from there at its new address. The flush
    // before the move brings the copied code out to memory, where instruction fetches can see it.
    const std::string in_place = "<on><check><unpack><flush><off>";
    const std::string deferred = "<check><on><unpack><flush><off>";
    const std::string moved = "<on><check><flush><move><check><unpack><flush><off>";
    const std::string moved_deferred = "<check><flush><move><check><on><unpack><flush><off>";

    const Image small(noise(300));
    // This image is loaded at the kernel's own address, so a kernel of exactly boot_fixup bytes
    // stops just short of the running boot_fixup, and one more byte would overwrite its start.
    const Image up_to_fixup(Bytes(small["boot_fixup"], 'k'));
    const Image past_fixup(Bytes(small["boot_fixup"] + 1, 'k'));

    // The highest load addresses at which the kernel lies beyond a limit.
    const uint32_t clear_of_heap = (kernel - 0x4000 - small["boot_heap_end"]) & ~31;
    // The section map takes the 0x4000 bytes below the kernel, and this limit adds 0x100000 of
    // headroom, less 8 bytes. Rounding down to 32 stays within the limit, so the cases add 32 to
    // get past it. Between the two limits the image stays put and only its caches wait.
    const uint32_t clear_of_headroom = (kernel - 0x104000 + 8 - small["boot_bss_end"]) & ~31;

    const struct {
        const char* what;
        const Image& image;
        uint32_t address;
        std::string steps;
    } cases[] = {
        {"at its link address", small, 0, in_place},
        {"far above the kernel", small, 0x18000020, in_place},
        {"the kernel ends at boot_fixup", up_to_fixup, kernel, in_place},
        {"the kernel ends a byte later", past_fixup, kernel, moved},
        {"the kernel starts inside the image", small, kernel - 0x2000, moved_deferred},
        {"the section map touches the heap", small, clear_of_heap + 32, moved_deferred},
        {"the section map is clear of the heap", small, clear_of_heap, deferred},
        {"inside the headroom", small, clear_of_headroom + 32, deferred},
        {"beyond the headroom", small, clear_of_headroom, in_place},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TracedCpu cpu(c.image, c.address);
        mark_steps(cpu);
        cpu.mark("boot_overlap_check", "check");
        EXPECT_EQ(marks_in(boot(cpu, c.image)), c.steps);
    }
}

TEST(TracedBoot, CleansTheCopyAndTheKernel)
{
    // One byte more than 0x2000, so the last byte is alone in the line at 0x1020a000 and a clean
    // that stopped short would show.
    const Image image(Bytes(0x2001, 'k'));
    TracedCpu cpu(image, kernel);
    const std::string trace = boot(cpu, image);

    const uint32_t destination = kernel + 0x2900;
    // After a move, base() plus an offset is a place in the copy. The copy begins at the 32-byte
    // boundary at or below boot_overlap_check.
    EXPECT_EQ(cpu.base() + (image["boot_overlap_check"] & ~31), destination);
    EXPECT_THAT(trace, HasSubstr(lines(destination, cpu.base() + image["boot_stack_top"])));
    // The kernel is cleaned first, and only then does the write to SCTLR leave bit 0, the MMU, and
    // bit 2, the data cache, clear. In the other order, parts of the kernel could still be in a
    // cache that is no longer used.
    EXPECT_THAT(trace, EndsWith(lines(kernel, kernel + 0x2001) + " " + barriers +
                                " MIDR? SCTLR? SCTLR=405038 TLBIALL BPIALL DSB CP15ISB"));
}

TEST(TracedBoot, PassesItsMessagesAndStaysWellInsideItsStackAndHeap)
{
    constexpr uint32_t address = 0x18000000;
    const Image image(probe_kernel(""));
    TracedCpu cpu(image, address);
    boot(cpu, image);

    EXPECT_EQ(cpu.output, "Uncompressing Orvax... done, booting the kernel.\n");
    // A use of 0 would mean that the measurement missed its target, so that fails too.
    EXPECT_THAT(cpu.ram.stack_used(image, address), testing::AllOf(testing::Gt(0), testing::Le(2048)));
    EXPECT_THAT(cpu.ram.heap_used(image, address), testing::AllOf(testing::Gt(0), testing::Le(32768)));
}

TEST(TracedBoot, ADamagedPayloadHalts)
{
    constexpr uint32_t address = 0x10400000;

    // Noise is stored as it is, so only the CRC32 can notice a change in it.
    for (const Bytes& contents : {noise(300), probe_kernel("")}) {
        const Image image(contents);
        TracedCpu cpu(image, address);
        *cpu.ram.at(address + image["boot_payload"] + 100) ^= 1;

        EXPECT_FALSE(cpu.run("boot_image_start", 0x10008000));
        EXPECT_EQ(cpu.output, "Uncompressing Orvax...\n\nXZ-compressed data is corrupt\n\n -- System halted");
        // Accepts a pc from boot_halt to boot_halt + 64, as the loop need not be the routine's
        // first instruction.
        EXPECT_NEAR(cpu.reg(15), address + image["boot_halt"] + 32, 32);
    }
}

TEST(TracedBoot, TheFatalReportsWorkBeforeTheFixup)
{
    const Image image("kernel");
    for (const auto& [routine, message] : {std::pair{"__aeabi_uidiv", "Attempting division by 0!"},
                                           {"boot_report_overflow", "detected buffer overflow"}}) {
        // The image is away from its link address and nothing has adjusted it yet, so both
        // routines must find their messages wherever they run.
        TracedCpu cpu(image, 0x10000000);
        EXPECT_FALSE(cpu.run(routine, kernel, 7, 0));
        EXPECT_EQ(cpu.output, std::string("\n\n") + message + "\n\n -- System halted");
    }
}

TEST(TracedHyp, PrepareTurnsTheTrapsOff)
{
    constexpr uint32_t address = 0x10000000;
    const Image image("kernel");
    // The starting values below make the changes visible. HDCR goes from fe4 to 4, its low five
    // bits. SCTLR goes from ffffffdf to ffe7fe7f: bits 7, 8, 19 and 20 are cleared and bit 5 is
    // set. VPIDR and VMPIDR repeat MIDR and MPIDR.
    const std::string common = "HVBAR=" + hex(address + image["boot_hyp_vector_table"]) +
                               " HCR=0 HCPTR=0 HSTR=0 HSCTLR=0 HDCR? HDCR=4 SCTLR? SCTLR=ffe7fe7f"
                               " MIDR? VPIDR=412fc0f1 MPIDR? VMPIDR=80000003 ID_PFR1?";
    // ICC_HSRE goes from 6 to f and is read back. If bit 0 is stuck, the read gives e and ICH_HCR
    // is left alone.
    const std::string gic = " ICC_HSRE? ICC_HSRE=f ISB ICC_HSRE?";

    const struct {
        bool hyp;
        uint32_t id_pfr1;
        uint32_t stuck;
        std::string trace;
    } cases[] = {
        {false, 0x10011011, 0, ""},
        {true, 0x00011011, 0, common},
        {true, 0x10011011, 1, common + gic},
        {true, 0x10011011, 0, common + gic + " ICH_HCR=0"},
    };
    for (const auto& c : cases) {
        TracedCpu cpu(image, address);
        cpu.in_hyp_mode = c.hyp;
        cpu.cp15.insert({{"HDCR", 0xfe4},
                         {"SCTLR", 0xffffffdf},
                         {"MPIDR", 0x80000003},
                         {"ID_PFR1", c.id_pfr1},
                         {"ICC_HSRE", 6}});
        cpu.stuck_at_zero["ICC_HSRE"] = c.stuck;
        cpu.call("boot_hyp_prepare", kernel);
        EXPECT_EQ(cpu.take_trace(), c.trace);
    }
}

TEST(TracedSecondEntry, PreparesEachOfTheFourRoads)
{
    constexpr uint32_t address = 0x30000000;
    constexpr uint32_t tree_size = 0x1234;
    const Image image(noise(300));

    const std::string flush = "<flush> MIDR? SCTLR? ";
    const std::string by_line = flush + "ID_MMFR1? CTR? ";
    const std::string clean_tree = by_line + lines(tree, tree + tree_size) + " " + barriers + " <unpack>";
    const std::string defer = flush + barriers + " <on>";
    const std::string off = "TLBIALL BPIALL DSB CP15ISB";
    const std::string entry_vectors = "HVBAR=" + hex(address + image["boot_kernel_entry_vectors"]);

    const uint32_t code_end = image["boot_from_uefi"] + image.sizes.at("boot_from_uefi");
    const std::string clean_code =
        by_line + lines(address + image["boot_dispatch_cpu_method"], address + code_end);

    // With the MMU on, the second flush cleans the tree by line and unpacking follows. With it
    // off, that flush is only barriers and the caches are turned on first. From HYP mode with the
    // MMU off, the code leaves by ERET to unpack and comes back by HVC at the end.
    const struct {
        bool hyp;
        bool mmu_on;
        std::string before_first_flush;
        std::string after_first_flush;
        std::string ending;
    } cases[] = {
        {false, true, "", "SCTLR? " + clean_tree, off},
        {false, false, "", "SCTLR? " + defer, off},
        {true, true, "HSCTLR? HSCTLR=40001025 ISB ",
         "HSCTLR? HSCTLR=1025 " + entry_vectors + " ISB " + clean_tree, off + " HVC HSCTLR? HSCTLR=1020 ISB"},
        {true, false, "HSCTLR? HSCTLR=40001024 ISB ", "ID_PFR1? ERET " + defer,
         off + " HVC " + entry_vectors + " ERET HVC"},
    };
    for (const auto& c : cases) {
        TracedCpu cpu(image, address);
        mark_steps(cpu);
        cpu.in_hyp_mode = c.hyp;
        // Bit 0, the MMU, is set only in the control register of the mode that the entry starts
        // in.
        cpu.cp15["SCTLR"] = 0x20 | (!c.hyp && c.mmu_on);
        cpu.cp15["HSCTLR"] = 0x40001004 | c.mmu_on;

        EXPECT_TRUE(cpu.run("boot_from_uefi", kernel, kernel, tree, tree_size));
        expect_kernel(cpu, image, 0xffffffff);
        EXPECT_EQ(cpu.in_hyp_mode, c.hyp);

        // Taking the trace empties it, so one copy has to serve all the checks below.
        const std::string trace = cpu.take_trace();
        EXPECT_THAT(trace, testing::StartsWith(c.before_first_flush + clean_code));
        EXPECT_THAT(trace, HasSubstr(" " + c.after_first_flush));
        EXPECT_THAT(trace, EndsWith(c.ending));
        EXPECT_EQ(marks_in(trace),
                  c.mmu_on ? "<flush><flush><unpack><flush><off>" : "<flush><flush><on><unpack><flush><off>");
    }
}

} // namespace
