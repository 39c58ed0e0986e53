/* The words of loader.bin that a test may change. */
#pragma once

#define LOADER_ENTRY 0x20
#define LOADER_R0 0x24
#define LOADER_R1 0x28
#define LOADER_R2 0x2c
#define LOADER_PSR 0x30 /* the low byte of the CPSR, or 0 for the one that the CPU resets with */
