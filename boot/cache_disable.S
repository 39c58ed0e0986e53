/* The disable methods of cpu_table.S. The instruction cache stays on. Each destroys r0. */
#include "boot/asm.inc"

.macro clear_control bits
        cp15_read  r0, SCTLR
        bic     r0, r0, #\bits
        cp15_write r0, SCTLR
.endm

        .section .boot.cache_disable, "ax"

routine boot_mmu_v4_off
        clear_control (SCTLR_M | SCTLR_C | SCTLR_W)
        cp15_op INVALIDATE_BOTH_CACHES
        cp15_op INVALIDATE_TLBS
        return
end_routine boot_mmu_v4_off

routine boot_mmu_v7_off
        clear_control (SCTLR_M | SCTLR_C)
        cp15_op INVALIDATE_TLBS
        cp15_op INVALIDATE_PREDICTOR
        cp15_op CP15_DSB
        cp15_op CP15_ISB
        return
end_routine boot_mmu_v7_off

routine boot_mpu_v4_off
        clear_control (SCTLR_M | SCTLR_C | SCTLR_W)
        cp15_op DRAIN_WRITE_BUFFER
        cp15_op INVALIDATE_DCACHE
        cp15_op INVALIDATE_ICACHE
        return
end_routine boot_mpu_v4_off

routine boot_mpu_v3_off
        clear_control (SCTLR_M | SCTLR_C | SCTLR_W)
        cp15_op INVALIDATE_V3_CACHE
        return
end_routine boot_mpu_v3_off
