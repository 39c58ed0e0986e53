/*
 * The way back into HYP mode. The kernel is unpacked in supervisor mode, but one that was promised HYP mode
 * has to get it, so HYP is left with vectors that an HVC can use:
 *
 *      r0 = 0          sets HVBAR to r1 and returns 0
 *      r0 = 1          continues at r1 in HYP mode
 *      otherwise       returns HVC_BAD_FUNCTION
 */
#include "boot/asm.inc"

#define HVC_SET_BASE            0
#define HVC_JUMP                1
#define HVC_BAD_FUNCTION        0x0badca11

        .section .boot.hyp, "ax"

        align_with_nops HYP_VECTOR_ALIGNMENT
routine boot_hyp_vector_table
        b       .                               /* not used */
        b       .                               /* undefined instruction */
        b       .                               /* HVC from HYP mode */
        b       .                               /* prefetch abort */
        b       .                               /* data abort */
        b       boot_hvc_handler                /* HVC from supervisor mode */
        b       .                               /* IRQ */
        b       .                               /* FIQ */
end_routine boot_hyp_vector_table

/* Runs in HYP mode.  Destroys r0. */
routine boot_hvc_handler
        cmp     r0, #HVC_SET_BASE
        bne     1f
        cp15_write r1, HVBAR
        armv7   eret                            /* r0 is 0 already */

1:      cmp     r0, #HVC_JUMP
        armv7   bxeq r1
        ldr     r0, =HVC_BAD_FUNCTION
        armv7   eret
        .ltorg
end_routine boot_hvc_handler

/* Takes r0 = the new HYP vector base.  Destroys r0 and r1. */
routine boot_hvc_set_base
        mov     r1, r0
        mov     r0, #HVC_SET_BASE
        armv7   hvc 0
        return
end_routine boot_hvc_set_base

/* Takes r0 = an address, and continues there in HYP mode. */
routine boot_hvc_jump
        mov     r1, r0
        mov     r0, #HVC_JUMP
        armv7   hvc 0
        return                                  /* only from behind someone else's vectors */
end_routine boot_hvc_jump

/* In HYP mode, installs the vectors and turns every trap off. Elsewhere, does nothing.  Destroys r0 and r3. */
routine boot_hyp_prepare
        test_hyp_mode cpsr, r0
        return  ne

        running_address r0, boot_hyp_vector_table
        cp15_write r0, HVBAR

        mov     r3, #0
        cp15_write r3, HCR
        cp15_write r3, HCPTR
        cp15_write r3, HSTR
        cp15_write r3, HSCTLR

        cp15_read  r0, HDCR
        and     r0, r0, #HDCR_HPMN
        cp15_write r0, HDCR

        /* Nobody need have set up supervisor mode's controls. */
        cp15_read  r0, SCTLR
        orr     r0, r0, #SCTLR_CP15BEN
        bic     r0, r0, #(SCTLR_ITD | SCTLR_SED)
        bic     r0, r0, #(SCTLR_WXN | SCTLR_UWXN)
        cp15_write r0, SCTLR

        /* Supervisor mode reads its identity from these two, and the method table depends on it. */
        cp15_read  r0, MIDR
        cp15_write r0, VPIDR
        cp15_read  r0, MPIDR
        cp15_write r0, VMPIDR

        cp15_read  r0, ID_PFR1
        tst     r0, #ID_PFR1_GIC
        return  eq

        cp15_read  r0, ICC_HSRE
        orr     r0, r0, #(ICC_HSRE_SRE | ICC_HSRE_ENABLE)
        cp15_write r0, ICC_HSRE
        armv7   isb

        /* Secure firmware can keep the GIC's system registers off, and ICH_HCR is then undefined. */
        cp15_read  r0, ICC_HSRE
        tst     r0, #ICC_HSRE_SRE
        return  eq
        cp15_write r3, ICH_HCR
        return
end_routine boot_hyp_prepare
