/*
 * The last instructions of both roads. They are fetched with the MMU off, so they lie in the stretch that
 * boot_from_uefi cleans from the firmware's caches.
 */
#include "boot/asm.inc"

        .section .boot.kernel_entry, "ax"

routine boot_hand_off
        bl      boot_caches_disable

        test_hyp_mode spsr, r0
        bne     boot_jump_to_kernel

        /* If the CPU never left HYP mode, the first of these two calls already leads to the kernel. */
        adr     r0, boot_kernel_entry_vectors
        bl      boot_hvc_set_base
        armv7   hvc 0
        b       .
end_routine boot_hand_off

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
