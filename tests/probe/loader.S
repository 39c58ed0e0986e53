/*
 * The smallest boot loader. It lies at address 0, sets three registers and jumps. Its vectors end the run, so
 * that a crash cannot slide back into the image, and it plays the debug monitor for user mode.
 */
#include "boot/asm.inc"
#include "tests/probe/loader.h"
#include "tests/probe/semihosting.inc"

        .section .start, "ax"

routine start
        b       reset
        b       fault
        b       supervisor_call
        .rept   5
        b       fault
        .endr

/* As they stand, these suit "make run": the image lies just where its kernel belongs, so it has to move. */
        .org    LOADER_ENTRY
entry:  .long   0x8000
        .org    LOADER_R0
        .long   0
        .org    LOADER_R1
        .long   0x1234
        .org    LOADER_R2
        .long   tag_list
        .org    LOADER_PSR
        .long   0

tag_list:
        .long   2, 0x54410001                   /* the opening tag */
        .long   0, 0                            /* the end */

reset:
        adr     ip, entry
        ldm     ip, {r3-r7}
        cmp     r7, #0
        msrne   cpsr_c, r7
        mov     r0, r4
        mov     r1, r5
        mov     r2, r6
        mov     pc, r3

/* Returns to the caller, but stays in supervisor mode. */
supervisor_call:
        cmp     r0, #SYS_ENTER_SVC
        bne     fault
        ldr     r0, [lr, #-4]
        ldr     sp, monitor_call
        cmp     r0, sp
        return  eq

fault:
        adr     r1, fault_text
        semihost SYS_WRITE0
        stop    EXIT_FAULT

monitor_call:
        svc     0x123456
fault_text:
        .asciz  "loader: unexpected exception\n"
        .balign 4
end_routine start
