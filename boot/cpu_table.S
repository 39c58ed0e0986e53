/*
 * The one place where the CPU family is chosen.
 *
 * The three entry points use no stack and no data, so they work before boot_fixup and right after a move.
 * They keep copy_offset, kernel, machine_type, boot_data and sp, and destroy every other register.
 */
#include "boot/asm.inc"

/* A boot_cpu_method_entry is an ID, a mask and three slots. A slot is one instruction, run in place. */
        .equ    enable_slot, 8
        .equ    disable_slot, 12
        .equ    flush_slot, 16
        .equ    entry_size, 20

slot    .req    r3

.macro method_slot method
        .ifc    \method, none
        return
        .else
        b       boot_\method
        .endif
.endm

.macro boot_cpu_method_entry id, mask, enable, disable, flush
        .long   \id, \mask
        method_slot \enable
        method_slot \disable
        method_slot \flush
.endm
#define row boot_cpu_method_entry

        .section .boot.cpu_table, "ax"

/* Turns the caches and the MMU on, with a section map below kernel, whose flag must be clear. */
routine boot_caches_enable
        mov     slot, #enable_slot
        b       boot_dispatch_cpu_method
end_routine boot_caches_enable

/* Turns the MMU and the data cache off. It cleans nothing: flush first. */
routine boot_caches_disable
        mov     slot, #disable_slot
        b       boot_dispatch_cpu_method
end_routine boot_caches_disable

/* Cleans and invalidates at least [r0, r1). With boot_caches_deferred set, leaves the data cache alone. */
routine boot_caches_flush
        mov     slot, #flush_slot
end_routine boot_caches_flush

/* Continues at the given slot of the first row that matches. The method returns to our caller. */
routine boot_dispatch_cpu_method
        adr     ip, boot_cpu_method_table
        cp15_read midr, MIDR
        mov     zero, #0
1:      ldm     ip, {r4, r5}
        eor     r4, r4, midr
        tst     r4, r5
        addeq   pc, ip, slot
        add     ip, ip, #entry_size
        b       1b
end_routine boot_dispatch_cpu_method

/* Particular cores come before the general rows that would match them too. The last row ends every search. */
routine boot_cpu_method_table
/*      id          mask        enable        disable     flush */
    row 0x41000000, 0xff00f000, none,         none,       none              /* ARM6 generation */
    row 0x41007000, 0xfff8fe00, none,         none,       none              /* ARM7 without Thumb */
    row 0x41807200, 0xffffff00, mmu_v4_on,    mmu_v4_off, none              /* ARM720T */
    row 0x41007400, 0xff00ff00, mpu_v3_on,    mpu_v3_off, mpu_v3_flush      /* ARM740T */
    row 0x41009400, 0xff00ff00, mpu_v4_on,    mpu_v4_off, mpu_v4_flush      /* ARM940T class */
    row 0x41069260, 0xff0ffff0, mmu_v4_on,    mmu_v4_off, mmu_v5tej_flush   /* ARM926EJ-S */
    row 0x00007000, 0x0000f000, none,         none,       none              /* any other ARM7-format ID */
    row 0x4401a100, 0xffffffe0, mmu_v4_on,    mmu_v4_off, mmu_v4_flush      /* DEC StrongARM */
    row 0x6901b110, 0xfffffff0, mmu_v4_on,    mmu_v4_off, mmu_v4_flush      /* Intel StrongARM */
    row 0x56056900, 0xffffff00, mmu_v4_on,    mmu_v4_off, mmu_v4_flush      /* Marvell, part 0x69x */
    row 0x56158000, 0xfffff000, mmu_v4_on,    mmu_v4_off, mmu_v5tej_flush   /* Marvell, part 0x8xx */
    row 0x56050000, 0xff0f0000, mmu_v4_on,    mmu_v4_off, mmu_v5tej_flush   /* any other Marvell ARMv5TE */
    row 0x66015261, 0xff01fff1, mmu_fa526_on, mmu_v4_off, mmu_fa526_flush   /* Faraday FA526 */
    row 0x00020000, 0x000f0000, mmu_v4_on,    mmu_v4_off, mmu_v4_flush      /* ARMv4T */
    row 0x00050000, 0x000f0000, mmu_v4_on,    mmu_v4_off, mmu_v4_flush      /* ARMv5TE */
    row 0x00060000, 0x000f0000, mmu_v4_on,    mmu_v4_off, mmu_v5tej_flush   /* ARMv5TEJ */
    row 0x0007b000, 0x000ff000, mmu_v6_on,    mmu_v4_off, mmu_v6_flush      /* ARM11 */
    row 0x000f0000, 0x000f0000, mmu_v7_on,    mmu_v7_off, mmu_v7_flush      /* CPUID scheme */
    row 0x00000000, 0x00000000, none,         none,       none              /* everything else */
end_routine boot_cpu_method_table
