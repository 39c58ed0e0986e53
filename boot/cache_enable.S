/* The enable methods of cpu_table.S, and the flat section map that those for MMU cores build. */
#include "boot/asm.inc"

#define SECTION_BITS            20
#define SECTION_SIZE            (1 << SECTION_BITS)
#define SECTION_MAP_BITS        14
#define DESCRIPTOR_OFFSET_SHIFT (SECTION_BITS - 2)

#define SECTION_TYPE            0x002
#define SECTION_B               0x004
#define SECTION_C               0x008
#define SECTION_XN              0x010           /* before ARMv6, a bit to be written as 1 */
#define SECTION_READ_WRITE      0xc00

#define CACHED_V7               (SECTION_TYPE | SECTION_B | SECTION_C)
#define CACHED_V4               (CACHED_V7 | SECTION_XN)
#define UNCACHED                (SECTION_TYPE | SECTION_XN)

/* The size of RAM is unknown, so this much from its start is cached. The rest may be devices. */
#define WINDOW_SIZE             0x10000000
#define WINDOW_ALIGNMENT_BITS   18

#define ALL_DOMAINS_MANAGER     0xffffffff
#define DOMAIN_0_CLIENT         0xfffffffd      /* so that execute-never stops prefetches from devices */

#define REGION_ALL_4_GIB        0x3f
#define REGION_7                0x80
#define REGION_7_FULL_ACCESS    0xc000

method_return   .req    r4
table           .req    r5
attribute       .req    r6

        .section .boot.cache_enable, "ax"

/* Takes kernel and attribute, and returns table.  Destroys r0 to r3 and attribute. */
routine boot_build_section_map
        sub     table, kernel, #SECTION_MAP_SIZE
        round_down table, table, SECTION_MAP_BITS
        round_down r1, table, WINDOW_ALIGNMENT_BITS
        orr     attribute, attribute, #SECTION_READ_WRITE
        ldr     r2, =(UNCACHED | SECTION_READ_WRITE)

        /* Tests the distance from the window's start, because its end may lie beyond 4 GiB. */
        mov     r0, #0
1:      subs    r3, r0, r1
        movlo   r3, #WINDOW_SIZE
        cmp     r3, #WINDOW_SIZE
        orrlo   r3, r0, attribute
        orrhs   r3, r0, r2
        str     r3, [table, r0, lsr #DESCRIPTOR_OFFSET_SHIFT]
        adds    r0, r0, #SECTION_SIZE
        bne     1b

        /* The code stays executable outside the window too, from its first instruction on. */
        running_address r0, boot_entry
        round_down r0, r0, SECTION_BITS
        orr     r3, r0, attribute
        str     r3, [table, r0, lsr #DESCRIPTOR_OFFSET_SHIFT]
        adds    r0, r0, #SECTION_SIZE
        orrne   r3, r0, attribute
        strne   r3, [table, r0, lsr #DESCRIPTOR_OFFSET_SHIFT]
        return
end_routine boot_build_section_map

/* Takes table and r0 = SCTLR without M, C and W. Returns r0 = SCTLR as read back.  Destroys r1. */
routine boot_mmu_enable_tail
        orr     r0, r0, #(SCTLR_M | SCTLR_C | SCTLR_W)
        cp15_write table, TTBR0
        mov     r1, #ALL_DOMAINS_MANAGER
        cp15_write r1, DACR
        b       boot_mmu_enable_block

        /* One cache line holds all three. The return shifts r0 out entirely, but has to wait for it. */
        align_with_nops COPY_BLOCK
        .global boot_mmu_enable_block
boot_mmu_enable_block:
        cp15_write r0, SCTLR
        cp15_read  r0, SCTLR
        sub     pc, lr, r0, lsr #32
end_routine boot_mmu_enable_tail

/* Runs on into the ARMv4 method. */
routine boot_mmu_v6_on
        cp15_read  r0, SCTLR
        bic     r0, r0, #SCTLR_A
        orr     r0, r0, #SCTLR_U
        cp15_write r0, SCTLR
end_routine boot_mmu_v6_on

routine boot_mmu_v4_on
        mov     method_return, lr
        mov     attribute, #CACHED_V4
        bl      boot_build_section_map
        cp15_op DRAIN_WRITE_BUFFER
        cp15_op INVALIDATE_TLBS
        cp15_read r0, SCTLR
        orr     r0, r0, #(SCTLR_P | SCTLR_D)
        orr     r0, r0, #(SCTLR_I | SCTLR_RR)
        bl      boot_mmu_enable_tail
        cp15_op INVALIDATE_TLBS
        mov     pc, method_return
end_routine boot_mmu_v4_on

routine boot_mmu_fa526_on
        mov     method_return, lr
        mov     attribute, #CACHED_V4
        bl      boot_build_section_map
        cp15_op INVALIDATE_BOTH_CACHES
        cp15_op DRAIN_WRITE_BUFFER
        cp15_op INVALIDATE_TLBS
        cp15_read r0, SCTLR
        orr     r0, r0, #SCTLR_I
        bl      boot_mmu_enable_tail
        cp15_op INVALIDATE_TLBS
        mov     pc, method_return
end_routine boot_mmu_fa526_on

/* A core with a protection unit in place of an MMU gets only its caches. ip holds which kind this is. */
routine boot_mmu_v7_on
        mov     method_return, lr
        enable_cp15_barriers r0, SCTLR

        cp15_read ip, ID_MMFR0
        ands    ip, ip, #ID_MMFR0_VMSA
        mov     attribute, #CACHED_V7
        blne    boot_build_section_map
        cp15_op CP15_DSB
        cmp     ip, #0
        beq     1f
        cp15_op INVALIDATE_TLBS

1:      cp15_read r0, SCTLR
        bic     r0, r0, #SCTLR_TRE
        bic     r0, r0, #SCTLR_A
        ldr     r1, =(SCTLR_C | SCTLR_W | SCTLR_P | SCTLR_CP15BEN | SCTLR_I | SCTLR_RR | SCTLR_U)
        orr     r0, r0, r1
        beq     2f                              /* still the flags of the comparison above */
        orr     r0, r0, #SCTLR_M

        /* Short descriptors, with TTBR0 for the whole address space */
        cp15_read r1, TTBCR
        bic     r1, r1, #TTBCR_EAE
        bic     r1, r1, #(TTBCR_PD0 | TTBCR_N)
        mov     r2, #DOMAIN_0_CLIENT
        cp15_write table, TTBR0
        cp15_write r2, DACR
        cp15_write r1, TTBCR

2:      cp15_op CP15_ISB
        cp15_write r0, SCTLR
        cp15_read  r0, SCTLR
        cp15_op CP15_ISB
        mov     pc, method_return
end_routine boot_mmu_v7_on

/* Region 7 outranks the others, so they can stay as they are. */
routine boot_mpu_v4_on
        mov     r0, #REGION_ALL_4_GIB
        cp15_write r0, MPU_DATA_REGION_7
        cp15_write r0, MPU_CODE_REGION_7
        mov     r0, #REGION_7
        cp15_write r0, MPU_DATA_CACHEABLE
        cp15_write r0, MPU_CODE_CACHEABLE
        cp15_write r0, MPU_BUFFERABLE
        mov     r0, #REGION_7_FULL_ACCESS
        cp15_write r0, MPU_CODE_ACCESS
        cp15_write r0, MPU_DATA_ACCESS

        cp15_op DRAIN_WRITE_BUFFER
        cp15_op INVALIDATE_ICACHE
        cp15_op INVALIDATE_DCACHE
        cp15_read  r0, SCTLR
        orr     r0, r0, #(SCTLR_M | SCTLR_C | SCTLR_W | SCTLR_D)
        orr     r0, r0, #SCTLR_I
        cp15_write r0, SCTLR
        cp15_op INVALIDATE_ICACHE
        cp15_op INVALIDATE_DCACHE
        return
end_routine boot_mpu_v4_on

routine boot_mpu_v3_on
        mov     r0, #REGION_ALL_4_GIB
        cp15_write r0, MPU_DATA_REGION_7
        mov     r0, #REGION_7
        cp15_write r0, MPU_DATA_CACHEABLE
        cp15_write r0, MPU_BUFFERABLE
        mov     r0, #REGION_7_FULL_ACCESS
        cp15_write r0, MPU_DATA_ACCESS

        cp15_op INVALIDATE_V3_CACHE
        cp15_read  r0, SCTLR
        orr     r0, r0, #(SCTLR_M | SCTLR_C | SCTLR_W)
        cp15_write r0, SCTLR
        cp15_op INVALIDATE_V3_CACHE
        return
end_routine boot_mpu_v3_on
