/*
 * The flush methods of cpu_table.S. Each takes the range [r0, r1), but only the ARMv7 method has a use for
 * it: the others flush their whole cache. They destroy r0 to r4.
 *
 * They still run from the old place after the self-copy, so they must not call code that lies behind them.
 */
#include "boot/asm.inc"

/* The cache type register before ARMv7, for the data cache */
#define CTR_LINE_SHIFT          12
#define CTR_LINE_MASK           0x3
#define CTR_SIZE_AND_A_HALF     (1 << 14)
#define CTR_SIZE_SHIFT          18
#define CTR_SIZE_MASK           0x7
#define SMALLEST_LINE           8
#define SMALLEST_CACHE          0x200
#define LARGEST_LINE            64

/* What to assume of a core without that register */
#define DEFAULT_LINE            32
#define DEFAULT_CACHE           0x8000

/* The cache type register from ARMv7 on */
#define CTR_DMINLINE_SHIFT      16
#define CTR_DMINLINE_MASK       0xf

/* The ARM940T names a cache entry by index and segment. */
#define INDEX_STEP              (1 << 26)
#define LAST_INDEX              (63 << 26)
#define SEGMENT_STEP            (1 << 5)
#define LAST_SEGMENT            (7 << 5)

.macro return_if_deferred
        tst     kernel, #boot_caches_deferred
        return  ne
.endm

/* register = unit << (a field of the cache type in r3).  Destroys r4. */
.macro scale_by_field register, unit, shift, mask
        mov     r4, #\mask
        and     r4, r4, r3, lsr #\shift
        mov     \register, #\unit
        mov     \register, \register, lsl r4
.endm

        .section .boot.cache_flush, "ax"

/* These cores cannot clean their whole cache, so it is evicted by reading twice its size. */
routine boot_mmu_v4_flush
        return_if_deferred

        /* A core without a cache type register answers with its main ID. */
        cp15_read r3, CTR
        cmp     r3, midr
        mov     r1, #(2 * DEFAULT_CACHE)
        mov     r2, #DEFAULT_LINE
        beq     1f
        scale_by_field r1, (2 * SMALLEST_CACHE), CTR_SIZE_SHIFT, CTR_SIZE_MASK
        tst     r3, #CTR_SIZE_AND_A_HALF
        addne   r1, r1, r1, lsr #1
        scale_by_field r2, SMALLEST_LINE, CTR_LINE_SHIFT, CTR_LINE_MASK

        /* The section map keeps the running code cacheable wherever it lies. */
1:      bic     r0, pc, #(LARGEST_LINE - 1)
        add     r1, r0, r1
2:      ldr     r3, [r0], r2
        cmp     r0, r1
        bne     2b

        cp15_op INVALIDATE_ICACHE
        cp15_op INVALIDATE_DCACHE
        cp15_op DRAIN_WRITE_BUFFER
        return
end_routine boot_mmu_v4_flush

routine boot_mmu_v5tej_flush
        return_if_deferred
1:      cp15_read APSR_nzcv, TEST_AND_FLUSH_DCACHE
        bne     1b
        cp15_op INVALIDATE_ICACHE
        cp15_op DRAIN_WRITE_BUFFER
        return
end_routine boot_mmu_v5tej_flush

routine boot_mmu_fa526_flush
        return_if_deferred
        cp15_op FLUSH_DCACHE
        cp15_op INVALIDATE_ICACHE
        cp15_op DRAIN_WRITE_BUFFER
        return
end_routine boot_mmu_fa526_flush

routine boot_mmu_v6_flush
        tst     kernel, #boot_caches_deferred
        bne     1f
        cp15_op FLUSH_DCACHE
1:      cp15_op INVALIDATE_ICACHE
        bne     2f
        cp15_op FLUSH_UNIFIED_CACHE
2:      cp15_op CP15_DSB
        return
end_routine boot_mmu_v6_flush

routine boot_mmu_v7_flush
        enable_cp15_barriers r3, SCTLR
        tst     kernel, #boot_caches_deferred
        bne     .Ldata_clean

        /* ARMv6 cores with the CPUID scheme come here too, and they have a whole-cache operation. */
        cp15_read r3, ID_MMFR1
        tst     r3, #ID_MMFR1_WHOLE_CACHE
        beq     .Lby_line
        cp15_op FLUSH_DCACHE
        b       .Ldata_clean

        /* Walks up to the last line, not to the end, which is 0 for a range that reaches 4 GiB. */
.Lby_line:
        cp15_read r3, CTR
        cmp     r0, r1
        beq     .Ldata_clean
        scale_by_field r2, 4, CTR_DMINLINE_SHIFT, CTR_DMINLINE_MASK
        sub     r3, r2, #1
        bic     r0, r0, r3
        sub     r1, r1, #1
        bic     r1, r1, r3
1:      cp15_write r0, FLUSH_DCACHE_LINE
        cmp     r0, r1
        add     r0, r0, r2
        blo     1b

.Ldata_clean:
        cp15_op CP15_DSB
        cp15_op INVALIDATE_ICACHE
        cp15_op CP15_DSB
        cp15_op CP15_ISB
        return
end_routine boot_mmu_v7_flush

routine boot_mpu_v4_flush
        return_if_deferred
        mov     r1, #LAST_SEGMENT
1:      orr     r0, r1, #LAST_INDEX
2:      cp15_write r0, FLUSH_DCACHE_INDEX
        subs    r0, r0, #INDEX_STEP
        bhs     2b
        subs    r1, r1, #SEGMENT_STEP
        bhs     1b
        cp15_op INVALIDATE_ICACHE
        cp15_op DRAIN_WRITE_BUFFER
        return
end_routine boot_mpu_v4_flush

/* The cache is write-through: there is nothing to clean. */
routine boot_mpu_v3_flush
        return_if_deferred
        cp15_op INVALIDATE_V3_CACHE
        return
end_routine boot_mpu_v3_flush
