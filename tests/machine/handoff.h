#pragma once

#include "tests/machine/qemu.h"

#include <gmock/gmock.h>

constexpr uint32_t mode_svc = 0x13;
constexpr uint32_t mode_hyp = 0x1a;

/// What holds on every road: the kernel is intact, and runs in this mode with the MMU and data cache off.
inline void expect_handoff(const Qemu& qemu, const Image& image, uint32_t mode, uint32_t machine_type)
{
    SCOPED_TRACE(qemu.console);
    EXPECT_TRUE(qemu.ram.holds(qemu.reported("pc"), image.kernel));
    EXPECT_EQ(qemu.reported("r0"), 0);
    EXPECT_EQ(qemu.reported("r1"), machine_type);
    EXPECT_EQ(qemu.reported("cpsr") & 0x3f, mode) << "and A32 state";
    EXPECT_EQ(qemu.reported("control") & 0x5, 0);
}
