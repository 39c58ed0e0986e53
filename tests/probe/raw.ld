/* A program without variables, entered at its first byte. */
ENTRY(start)

SECTIONS
{
    .text 0 : { KEEP(*(.start)) *(.text .text.* .rodata .rodata.*) }
    .variables : { *(.data .data.* .bss .bss.* .got) }
    /DISCARD/ : { *(.ARM.exidx* .ARM.extab*) }
}

ASSERT(SIZEOF(.variables) == 0, "a test program runs at any address and must leave its own bytes as they are")
