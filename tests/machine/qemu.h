#pragma once

#include "tests/machine/image.h"
#include "tests/support/process.h"

/// What the test loader does.
struct Jump {
    uint32_t entry;
    uint32_t r0 = 0;
    uint32_t r1 = 0;
    uint32_t r2 = 0;
    uint32_t psr = 0; ///< the low byte of the CPSR, or 0 for the one that the CPU resets with
};

/// One run of QEMU. It has a time limit, and throws with the console unless the guest ends it as a success.
class Qemu {
public:
    static constexpr uint32_t virt_ram = 0x40000000;

    /// The board is "none", a bare CPU with RAM at 0, or "virt" with any further settings.
    Qemu(const std::string& board, const std::string& cpu, uint64_t ram_size = 512 << 20);

    void add(const Command& arguments);

    /// Starts the test loader.
    void run(const Jump& jump);

    /// Starts the firmware that the arguments name.
    void run(const std::vector<Exchange>& dialogue = {});

    /// A number that the probe reported as name=value.
    uint32_t reported(const std::string& name) const;

    Ram ram;
    std::string console;

private:
    bool bare_;
    Command command_;
};
