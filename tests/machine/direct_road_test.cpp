// The real image in QEMU, started by the test loader.

#include "runtime/address.h"
#include "tests/machine/handoff.h"
#include "tests/support/tree.h"

namespace {

constexpr uint32_t machine_type = 0x1234;

// An empty ATAG_CORE and the end marker. The list names no memory, so the kernel's place has to
// follow from the image's own address.
const Bytes tag_list = le(2) + le(0x54410001) + le(0) + le(0);

struct Placement {
    const char* what;
    uint32_t image;
    Bytes boot_data;
    uint32_t kernel;
    bool moves;
};

/// Offsets from the start of RAM.
std::vector<Placement> placements(uint32_t ram = 0)
{
    const Bytes tree = tree_with_memory(ram + 0x8200000, 64 * MiB);
    // With the tag list the kernel goes 0x8000 above the image's address rounded down to 128 MiB:
    // 0x4000020 gives 0x8000, and 0x8008000 gives itself. With the tree it goes 0x8000 above the
    // start of the tree's memory, so 0x8200000 gives 0x8208000.
    return {
        {"in place", ram + 0x4000020, tag_list, ram + 0x8000, false},
        {"moved", ram + 0x8008000, tag_list, ram + 0x8008000, true},
        {"deferred", ram + 0x8180000, tree, ram + 0x8208000, false},
        {"deferred and moved", ram + 0x81fc000, tree, ram + 0x8208000, true},
    };
}

void boot(Qemu& qemu, const Image& image, const Placement& place, uint32_t mode = mode_svc,
          uint32_t entry_psr = 0)
{
    SCOPED_TRACE(place.what);
    const uint32_t boot_data = (place.image & 0xf0000000) + 0xf000000;
    const uint32_t copy = (place.kernel + image.kernel.size() + 0x900) & ~0xff;
    // A moved copy begins with the 32-byte line that holds boot_overlap_check. Subtracting that
    // line's offset gives the address where a whole image would start, so that base plus a symbol
    // finds the symbol in the copy.
    const uint32_t base = place.moves ? copy - (image["boot_overlap_check"] & ~31) : place.image;

    // This has to come before the load, because a moved image can lie inside the soiled range and
    // would be overwritten.
    qemu.ram.soil(place.kernel, image.kernel.size() + 0x900 + image["boot_heap_end"]);
    qemu.ram.load(image, place.image);
    qemu.ram.write(boot_data, place.boot_data);
    qemu.run({.entry = place.image, .r0 = 0xbad, .r1 = machine_type, .r2 = boot_data, .psr = entry_psr});

    expect_handoff(qemu, image, mode, machine_type);
    SCOPED_TRACE(qemu.console);
    EXPECT_EQ(qemu.reported("pc"), place.kernel);
    EXPECT_EQ(qemu.reported("r2"), boot_data);
    EXPECT_TRUE(qemu.ram.holds(boot_data, place.boot_data));
    EXPECT_EQ(qemu.reported("cpsr") & 0xc0, 0xc0) << "IRQ and FIQ are masked";
    // The heap starts at the top of the stack, and the copy that unpacks notes that address in its
    // own heap_start. If the image moved when it should not, or stayed when it should move, this
    // base is the wrong one and the word differs.
    EXPECT_EQ(qemu.ram.word(base + image["heap_start"]), base + image["boot_stack_top"])
        << "this copy did the unpacking";
    if (mode == mode_hyp) {
        EXPECT_EQ(qemu.reported("hvbar"), base + image["boot_kernel_entry_vectors"]);
        EXPECT_EQ(qemu.reported("sctlr") & 0x5, 0);
    }
}

class EveryCpu : public testing::TestWithParam<std::string> {};

TEST_P(EveryCpu, ReachesTheKernel)
{
    const Image image(probe_kernel());
    for (const Placement& place : placements()) {
        Qemu qemu("none", GetParam());
        boot(qemu, image, place);
        EXPECT_TRUE(qemu.reported("control") & 0x1000) << "the instruction cache shows that a method ran";
    }
}

// The arm946 and the cortex-r5 have a memory protection unit in place of an MMU, so the methods
// that build no section table run here too.
INSTANTIATE_TEST_SUITE_P(DirectRoad, EveryCpu,
                         testing::Values("sa1100", "sa1110", "ti925t", "pxa250", "pxa270", "arm926", "arm946",
                                         "arm1026", "arm1136", "arm1136-r2", "arm1176", "cortex-r5",
                                         "cortex-a7", "cortex-a8", "cortex-a9", "cortex-a15", "max"),
                         [](const auto& test) {
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // arm1136-r2 becomes arm1136_r2.
                             std::string name = test.param;
                             std::ranges::replace(name, '-', '_');
                             return name;
                         });

TEST(DirectRoad, StartsInAnyModeWithInterruptsOpen)
{
    const Image image(probe_kernel());
    for (const char* cpu : {"sa1100", "cortex-a15"}) {
        // Bits 0x80 and 0x40 mask IRQ and FIQ and are clear in all six values, so the masks that
        // boot checks for must have been set on the way to the kernel.
        for (uint32_t psr :
             {0x10, 0x12, 0x13, 0x17, 0x1b, 0x1f}) { // user, IRQ, SVC, abort, undefined, system
            SCOPED_TRACE(cpu + (" in mode " + hex(psr)));
            Qemu qemu("none", cpu);
            boot(qemu, image, placements()[1], mode_svc, psr);
        }
    }
}

TEST(DirectRoad, KeepsTheGuessWhenAPropertyLeadsBackToItself)
{
    const Image image(probe_kernel());
    // A property is a 12-byte header and then its value, so a length of -12 makes the next step
    // land on the same property again, and a plain walk would never end. The kernel must then go
    // to 0x8000, which follows from the image's address, and not to 0x8208000.
    const Bytes tree = with_property_length(tree_with_memory(0x8200000, 64 * MiB), "/memory", "reg", -12);
    for (const char* cpu : {"arm926", "cortex-a15"}) {
        Qemu qemu("none", cpu);
        boot(qemu, image, {cpu, 0x4000020, tree, 0x8000, false});
    }
}

TEST(DirectRoad, ReturnsToHypMode)
{
    const Image image(probe_kernel(noise(100'000))); // long enough to overwrite the old vectors
    for (const Placement& place : placements()) {
        // Without EL3 the highest level is EL2, so the CPU comes out of reset in HYP mode.
        Qemu qemu("none", "cortex-a15,has_el3=off");
        boot(qemu, image, place, mode_hyp);
    }

    Qemu with_gic_registers("virt,virtualization=on,gic-version=3", "cortex-a15");
    boot(with_gic_registers, image, placements(Qemu::virt_ram)[1], mode_hyp);
}

TEST(DirectRoad, OffersTheWholeHvcInterface)
{
    constexpr uint32_t client = 0x10000;
    constexpr uint32_t address = MiB;
    const Image image("kernel");

    Qemu qemu("none", "cortex-a15,has_el3=off");
    qemu.ram.load(image, address);
    qemu.ram.write(client, test_program("hvc_client"));
    EXPECT_NO_THROW(qemu.run({.entry = client,
                              .r0 = address + image["boot_hyp_prepare"],
                              .r1 = address + image["boot_hvc_set_base"],
                              .r2 = address + image["boot_hvc_jump"]}));
}

TEST(DirectRoad, KeepsItsCodeExecutable)
{
    const Image image(probe_kernel(Bytes(3 * MiB, 'k')));
    // The second image is placed so that the 32-byte line of boot_fixup starts exactly at
    // 0x18100000. The code before it is in section 0x180 and the rest in 0x181, both beyond the
    // 256 MiB window at 0.
    const Placement cases[] = {
        {"moved, in RAM at the top", 0xf0008000, tag_list, 0xf0008000, true},
        {"outside the window, across a section boundary", 0x18100000 - image["boot_fixup"] / 32 * 32,
         tree_with_memory(0, 64 * MiB), 0x8000, false},
    };
    for (const Placement& place : cases) {
        // RAM starts at 0 on this board, so it takes the full 4 GiB to have any at 0xf0008000.
        Qemu qemu("none", "cortex-a15", uint64_t{4096} * MiB);
        boot(qemu, image, place);
    }
}

TEST(DirectRoad, Boots25MegabytesOfKernel)
{
    // Stored and compressed chunks, and matches that reach a long way back.
    const Bytes first = noise(MiB);
    Bytes tail = first;
    for (uint32_t word = 0; tail.size() < 24'000'000; ++word)
        tail += le(0xeb000000 + word / 4096) + Bytes(252, static_cast<char>(word / 64));
    // The loop adds 256 bytes a turn and stops at exactly 24,000,000, so the second copy of the
    // noise lies that far behind the first. The last 3 bytes leave a size that is not a multiple
    // of 4.
    const Image image(probe_kernel(tail + first + "odd"));

    Qemu qemu("none", "cortex-a15");
    boot(qemu, image, placements()[1]);
}

// Neither real firmware runs an application with the MMU off, so the loader calls the second entry itself.
TEST(SecondEntry, ReachesTheKernelWithTheMmuOff)
{
    constexpr uint32_t address = 0x18000000, kernel = 0x208000, tree = 0x4000000;
    constexpr uint32_t irq_open = 0x40 | mode_svc;
    const Image image(probe_kernel());
    const Bytes tree_bytes = tree_with_memory(0, 1);

    for (bool hyp : {false, true}) {
        Qemu qemu("none", hyp ? "cortex-a15,has_el3=off" : "cortex-a15");
        qemu.ram.load(image, address);
        qemu.ram.write(tree, tree_bytes);
        qemu.run({.entry = address + image["boot_from_uefi"],
                  .r0 = kernel,
                  .r1 = tree,
                  .r2 = static_cast<uint32_t>(tree_bytes.size()),
                  .psr = hyp ? 0 : irq_open});

        expect_handoff(qemu, image, hyp ? mode_hyp : mode_svc, 0xffffffff);
        EXPECT_EQ(qemu.reported("pc"), kernel);
        EXPECT_EQ(qemu.reported("r2"), tree);
        EXPECT_EQ(qemu.reported("cpsr") & 0xc0, hyp ? 0xc0 : 0x40)
            << "outside HYP mode the caller's masks stay";
        // The table is at 0x204000, and its entry 2 maps the kernel's own section, 0x00200000, as
        // cached and executable.
        EXPECT_EQ(qemu.ram.word(kernel - 0x4000 + 4 * 2), 0x00200c0e) << "the section map was built";
    }
}

} // namespace
