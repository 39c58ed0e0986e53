#include "stub/base/cpu_registers.h"

#define READ_REGISTER(instruction)                                                                           \
    uint32_t value;                                                                                          \
    asm volatile(instruction : "=r"(value));                                                                 \
    return value

uint32_t read_cpsr()
{
    READ_REGISTER("mrs %0, cpsr");
}

uint32_t read_sctlr()
{
    READ_REGISTER("mrc p15, 0, %0, c1, c0, 0");
}

uint32_t read_hsctlr()
{
    READ_REGISTER("mrc p15, 4, %0, c1, c0, 0");
}

uint32_t read_id_mmfr0()
{
    READ_REGISTER("mrc p15, 0, %0, c0, c1, 4");
}
