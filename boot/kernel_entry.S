/* The last instructions of both roads. */
#include "boot/asm.inc"

        .section .boot.kernel_entry, "ax"

/* The HYP vectors for the hand-off: an HVC enters the kernel in HYP mode. */
        align_with_nops HYP_VECTOR_ALIGNMENT
routine boot_kernel_entry_vectors
        b       .                               /* not used */
        b       .                               /* undefined instruction */
        b       boot_hyp_mmu_off_jump           /* HVC from HYP mode */
        b       .                               /* prefetch abort */
        b       .                               /* data abort */
        b       boot_jump_to_kernel             /* HVC from supervisor mode */
        b       .                               /* IRQ */
        b       .                               /* FIQ */
end_routine boot_kernel_entry_vectors

routine boot_jump_to_kernel
        mov     r0, #0
        mov     r1, machine_type
        mov     r2, boot_data
        mov     pc, kernel
end_routine boot_jump_to_kernel

/* The firmware's HYP translation is still on: boot_caches_disable knows only SCTLR. */
routine boot_hyp_mmu_off_jump
        cp15_read  r0, HSCTLR
        bic     r0, r0, #(SCTLR_M | SCTLR_C)
        cp15_write r0, HSCTLR
        armv7   isb
        b       boot_jump_to_kernel
end_routine boot_hyp_mmu_off_jump
