/*
 * Uses the image's HVC interface as a caller would. It starts in HYP mode with r0 = boot_hyp_prepare,
 * r1 = boot_hvc_set_base and r2 = boot_hvc_jump, and ends the run as a failure at the first wrong answer.
 */
#include "boot/asm.inc"
#include "tests/probe/semihosting.inc"

.macro call routine
        mov     lr, pc
        mov     pc, \routine
.endm

/* Goes on if the flags say "equal". */
.macro expect what
        beq     .Lgood\@
        adr     r1, .Ltext\@
        semihost SYS_WRITE0
        stop    EXIT_FAULT
.Ltext\@:
        .asciz  "expected: \what\n"
        .balign 4
.Lgood\@:
.endm

        .section .start, "ax"

routine start
        mov     r4, r0
        mov     r5, r1
        mov     r6, r2
        call    r4
        cp15_read r7, HVBAR
        leave_hyp_mode 1f

1:      mov     r0, #2
        mov     r1, #0
        armv7   hvc 0
        ldr     r2, =0x0badca11
        cmp     r0, r2
        expect  "an error for function 2"

        adr     r0, own_vectors
        call    r5
        cmp     r0, #0
        expect  "0 from function 0"
        test_hyp_mode cpsr, r0
        cmp     r0, #MODE_SVC
        expect  "a return in the mode of the caller"

        /* This one is taken by our own vectors, which put the image's back. */
        mov     r8, #0
        armv7   hvc 0
        cmp     r8, #1
        expect  "the next HVC at the new base"

        running_address r0, (thumb_target + 1)
        call    r6
        cmp     pc, #0
        expect  "no return from function 1"

        align_with_nops HYP_VECTOR_ALIGNMENT
own_vectors:
        .rept   5
        b       .
        .endr
        mov     r8, #1
        cp15_write r7, HVBAR
        armv7   eret

thumb_target:
        .short  0x4778, 0x46c0                  /* Thumb: bx pc; nop */
        test_hyp_mode cpsr, r0
        expect  "HYP mode after function 1"
        stop    EXIT_FINISHED
end_routine start
