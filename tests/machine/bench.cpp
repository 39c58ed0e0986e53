// What a boot costs. QEMU counts instructions here, so the figures are the same on any host.

#include "tests/machine/qemu.h"
#include "tests/support/tree.h"

#include <cstdio>

namespace {

constexpr char default_input[] = "/usr/lib/u-boot/qemu_arm/u-boot.bin";

// The virtual counter runs at 62.5 MHz, and with -icount shift=0 an instruction takes 1 ns.
constexpr uint64_t instructions_per_tick = 16;

void bench(const Path& input)
{
    constexpr uint32_t tree_address = 0x1000;
    constexpr uint32_t image_address = 0x4000000; // above any kernel, so that the image does not move

    const Image image(probe_kernel(read_file(input)));
    Qemu qemu("none", "cortex-a15");
    qemu.add({"-icount", "shift=0,sleep=off"});
    qemu.ram.write(tree_address, tree_with_memory(0, static_cast<uint32_t>(qemu.ram.size())));
    qemu.ram.load(image, image_address);
    qemu.run({.entry = image_address, .r2 = tree_address});

    if (!qemu.ram.holds(qemu.reported("pc"), image.kernel))
        throw std::runtime_error("the kernel arrived damaged");

    const uint64_t instructions = qemu.reported("ticks") * instructions_per_tick;
    printf("kernel              %zu bytes (the probe and %s)\n", image.kernel.size(), input.c_str());
    printf("instructions        %lu\n", instructions);
    printf("for each byte       %.1f\n",
           static_cast<double>(instructions) / static_cast<double>(image.kernel.size()));
    printf("before the payload  %u bytes (%#x)\n", image["boot_payload"], image["boot_payload"]);
    printf("stack               %u of %u bytes\n", qemu.ram.stack_used(image, image_address),
           image["boot_stack_top"] - image["boot_bss_end"]);
    printf("heap                %u of %u bytes\n", qemu.ram.heap_used(image, image_address),
           image["boot_heap_end"] - image["boot_stack_top"]);
}

} // namespace

int main(int argc, char** argv)
{
    try {
        bench(argc > 1 && *argv[1] ? argv[1] : default_input);
    } catch (const std::exception& error) {
        fprintf(stderr, "bench: %s\n", error.what());
        return 1;
    }
}
