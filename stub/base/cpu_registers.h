// The only system registers that the stub reads. The host tests bring their own definitions.
#pragma once

#include <cstdint>

uint32_t read_cpsr();
uint32_t read_sctlr();
uint32_t read_hsctlr(); ///< undefined outside HYP mode
uint32_t read_id_mmfr0();
