// QEMU has no caches, so it cannot show a missing or misplaced cache operation. This CPU runs the image in
// Unicorn, plays CP15 and HYP mode itself, and writes down every operation.
#pragma once

#include "tests/machine/image.h"

#include <optional>
#include <vector>

struct uc_struct;

/// The trace of the instructions that end an ARMv7 flush.
inline const std::string barriers = "DSB ICIALL DSB CP15ISB";

class TracedCpu {
public:
    TracedCpu(const Image& image, uint32_t load_address);
    ~TracedCpu();

    /// Calls a hand-written routine, and throws unless it keeps the boot path's registers.
    void call(const std::string& routine, uint32_t kernel, uint32_t r0 = 0, uint32_t r1 = 0);

    /// Runs from a symbol. True once `kernel` is reached, and false if the CPU ends in a branch to itself.
    bool run(const std::string& symbol, uint32_t kernel, uint32_t r0 = 0, uint32_t r1 = 0, uint32_t r2 = 0);

    uint32_t reg(int number) const;

    /// Puts "<name>" into the trace whenever the routine is entered. A move of the image is "<move>".
    void mark(const std::string& routine, const std::string& name) { marks_[image_[routine]] = name; }

    /// The image's load address, or after a move the one that the copy behaves as if it had.
    uint32_t base() const { return base_; }

    /// The trace since the last call. "NAME?" is a read and "NAME=value" a write. A run of operations with
    /// evenly spaced operands is "NAME(first..last/step)".
    std::string take_trace();

    Ram ram;

    /// By name. Any other reads as 0.
    std::map<std::string, uint32_t> cp15;

    /// Bits that a write leaves clear.
    std::map<std::string, uint32_t> stuck_at_zero;

    bool in_hyp_mode = false;

    /// What boot_output was given.
    std::string output;

private:
    struct Step {
        std::string text;
        std::optional<uint32_t> operand;
    };

    void set_reg(int number, uint32_t value);
    void execute(uint32_t pc);
    void observe(uint32_t pc, uint32_t instruction);
    std::optional<uint32_t> play(uint32_t pc, uint32_t instruction);
    void play_cp15(uint32_t instruction);

    const Image& image_;
    uint32_t base_;
    const uint32_t jump_to_copy_ = image_["boot_fixup"] - 4;
    const uint32_t output_routine_ = image_["boot_output"];
    uc_struct* engine_;
    std::map<uint32_t, std::string> marks_;
    std::vector<Step> trace_;
    uint32_t goal_ = 0;
    uint32_t previous_pc_ = 0;
    uint32_t hyp_return_ = 0;
    int cache_tests_ = 0;
    enum { starting, running, arrived, spinning } state_ = starting;
};
