/* The sizes and offsets that the assembly, the linker script, the stub and make-image agree on. */
#pragma once

/* The kernel is unpacked this far above the start of RAM, or above the base of its UEFI region. */
#define KERNEL_OFFSET 0x8000

/* The memory that the stub reserves for the kernel, and its distance from the 2 MiB-aligned base. */
#define KERNEL_REGION_SIZE 0x2000000
#define KERNEL_REGION_OFFSET 0x3000

/* The translation table used while unpacking. It lies directly below the kernel. */
#define SECTION_MAP_SIZE 0x4000

#define STACK_SIZE 0x1000
#define HEAP_SIZE 0x10000

/* The self-copy goes to (kernel end + COPY_SLACK), rounded down to COPY_ALIGNMENT. */
#define COPY_SLACK 0x900
#define COPY_ALIGNMENT 0x100
#define COPY_BLOCK 32

#define HYP_VECTOR_ALIGNMENT 32

#define PE_SECTION_ALIGNMENT 0x1000
#define PE_FILE_ALIGNMENT 0x200

/* "mov r0, r0": the one no-op that every architecture version has. */
#define A32_NOP 0xe1a00000
