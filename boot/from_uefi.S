/*
 * The second entry. The stub has chosen a kernel address that is clear of the image, so there is no RAM to
 * probe and nothing to move. What remains is the state in which the firmware left the CPU:
 *
 *      mode    MMU     the kernel is unpacked
 *      HYP     on      in HYP mode, on the firmware's translation
 *      HYP     off     in supervisor mode, on our section map
 *      other   on      in that mode, on the firmware's translation
 *      other   off     in that mode, on our section map
 */
#include "boot/asm.inc"

#define NO_MACHINE_TYPE 0xffffffff

tree_size       .req    copy_offset             /* free on this road, and kept by the cache methods */

        .section .boot.from_uefi, "ax"

/* Takes r0 = kernel address, r1 = device tree and r2 = its size. Never returns. */
routine boot_from_uefi
        mov     kernel, r0
        mov     boot_data, r1
        mov     tree_size, r2

        /* The flush enables its barriers in SCTLR, which has no say in HYP mode. */
        test_hyp_mode cpsr, r0
        bne     1f
        enable_cp15_barriers r0, HSCTLR

        /* This code will be fetched with the MMU off, so it has to be in memory. */
1:      running_address r0, boot_dispatch_cpu_method
        adr     r1, .Lcode_end
        bl      boot_caches_flush

        mrs     r0, cpsr
        msr     spsr_cxsf, r0
        test_hyp_mode cpsr, r0
        bne     .Lnot_hyp
        cp15_read  r0, HSCTLR
        tst     r0, #SCTLR_M
        beq     .Lhyp_with_mmu_off

        bic     r0, r0, #SCTLR_TE
        cp15_write r0, HSCTLR
        running_address r0, boot_kernel_entry_vectors
        cp15_write r0, HVBAR
        armv7   isb
        b       .Lclean_tree

.Lhyp_with_mmu_off:
        bl      boot_hyp_prepare
        leave_hyp_mode 2f
2:      mov     r0, #MODE_HYP
        msr     spsr_cxsf, r0
        orr     kernel, kernel, #boot_caches_deferred
        b       .Lclean_tree

.Lnot_hyp:
        cp15_read  r0, SCTLR
        tst     r0, #SCTLR_M
        orreq   kernel, kernel, #boot_caches_deferred

.Lclean_tree:
        mov     r0, boot_data
        add     r1, boot_data, tree_size
        bl      boot_caches_flush

        adr     r0, .Lstack_top
        ldr     r1, [r0]
        add     sp, r0, r1
        mov     machine_type, #NO_MACHINE_TYPE
        b       boot_fixup
.Lcode_end:
end_routine boot_from_uefi

.Lstack_top:
        .long   boot_stack_top - .Lstack_top
