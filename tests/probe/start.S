/* The probe kernel's first instructions, and its two calls to the emulator. */
#include "boot/asm.inc"
#include "tests/probe/semihosting.inc"

        .section .start, "ax"

/* The stack goes below the kernel, where the section map was, so that the kernel's bytes stay as they came. */
routine start
        adr     sp, start
        mov     r3, sp
        mrs     r4, cpsr
        push    {r0-r5}                         /* an Arrival, and a word for alignment */
        mov     r0, sp
        bl      probe_main
        stop    EXIT_FINISHED
end_routine start

routine probe_write
        mov     r1, r0
        push    {r4, lr}
        semihost SYS_WRITE0
        pop     {r4, pc}
end_routine probe_write

/* The virtual counter's low word. Only for cores that have one. */
routine probe_read_counter
        armv7   mrrc p15, 1, r0, r1, c14
        return
end_routine probe_read_counter
