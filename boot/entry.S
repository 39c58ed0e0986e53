/*
 * The direct road, from a boot loader's jump to the hand-off (kernel_entry.S). Each routine runs on into the
 * next. The UEFI road (from_uefi.S) joins at boot_fixup.
 *
 * The order matters: the self-copy begins at boot_overlap_check, and a kernel may be unpacked over
 * everything below boot_fixup.
 */
#include "boot/asm.inc"

#define SEMIHOSTING_CALL        0x123456
#define SEMIHOSTING_ENTER_SVC   0x17

#define RAM_START_MASK          0xf8000000      /* 128 MiB */
#define STACK_AND_HEAP_ROOM     0x100000

entry_psr       .req    r4
source          .req    lr                      /* of the self-copy */

/* Adds the distance in a link word to the running address of its origin.  Destroys ip. */
.macro link_distance register, word, origin
        running_address \register, \origin
        ldr     ip, \word
        add     \register, \register, ip
.endm

/* The kernel address plus the size word, which need not be aligned.  Destroys r0 and ip. */
.macro kernel_end register
        link_distance r0, .Lsize_word, .Lsize_word
        mov     \register, kernel
        .irp    byte, 0, 1, 2, 3
        ldrb    ip, [r0, #\byte]
        add     \register, \register, ip, lsl #(8 * \byte)
        .endr
.endm

        .section .boot.entry, "ax"

/* Takes r1 = machine type and r2 = boot data, in any mode but FIQ, with the MMU off. */
routine boot_entry
        mrs     entry_psr, cpsr
        bl      boot_hyp_prepare
        mov     machine_type, r1
        mov     boot_data, r2

        /* User mode cannot change modes by itself, but a debug monitor will do it. */
        tst     entry_psr, #MODE_PRIVILEGED_BITS
        bne     1f
        mov     r0, #SEMIHOSTING_ENTER_SVC
        svc     SEMIHOSTING_CALL

1:      test_hyp_mode cpsr, r0
        bne     2f
        leave_hyp_mode 3f
2:      supervisor_psr r0
        msr     cpsr_c, r0
3:      msr     spsr_cxsf, entry_psr

4:      adr     r0, 4b
        and     r0, r0, #RAM_START_MASK
        link_distance sp, .Lstack_top, .Lstack_top
        mov     r1, boot_data
        bl      boot_dt_ram_start
        add     kernel, r0, #KERNEL_OFFSET

        /* Caches on now, unless the section map below the kernel could hit the image, its stack or its heap. */
.Lcache_decision:
        adr     r0, .Lcache_decision
        adr     r1, boot_overlap_check - 8
        ldr     ip, .Lheadroom
        add     r1, r1, ip
        cmp     r0, kernel
        cmplo   kernel, r1
        orrlo   kernel, kernel, #boot_caches_deferred
        blhs    boot_caches_enable
end_routine boot_entry

/* The copy starts over here, and finds that it is out of the kernel's way. */
routine boot_overlap_check
        link_distance sp, .Lstack_top, .Lstack_top
        link_distance r4, .Ldata_end, .Lstack_top
        kernel_end r1

        add     r0, sp, #(HEAP_SIZE + SECTION_MAP_SIZE)
        cmp     kernel, r0
        bhs     boot_fixup
        adr     r0, boot_fixup
        cmp     r1, r0
        bls     boot_fixup
end_routine boot_overlap_check

/* Moves the image above the kernel. Takes r1 = the kernel's end and r4 = the end of the image's data. */
routine boot_self_copy
        add     r5, r1, #COPY_SLACK
        bic     r5, r5, #(COPY_ALIGNMENT - 1)
        adr     r6, boot_overlap_check
        bic     r6, r6, #(COPY_BLOCK - 1)
        sub     copy_offset, r5, r6

        /* The next HVC comes from the copy, when the old vectors may be gone. */
        test_hyp_mode spsr, r0
        running_address r0, boot_hyp_vector_table
        add     r0, r0, copy_offset
        bleq    boot_hvc_set_base

        /*
         * Top down, because the ranges may overlap. A block takes all eight free registers, so copy_offset
         * serves as the destination pointer for a while.
         */
        mov     source, r6
        sub     r4, r4, source
        add     r4, r4, #(COPY_BLOCK - 1)
        bic     r4, r4, #(COPY_BLOCK - 1)
        add     ip, source, r4
        add     copy_offset, copy_offset, ip
1:      ldmdb   ip!, {r0-r7}
        stmdb   copy_offset!, {r0-r7}
        cmp     ip, source
        bhi     1b
        sub     copy_offset, copy_offset, source

        add     r0, source, copy_offset
        add     r1, sp, copy_offset
        bl      boot_caches_flush

        adr     r0, boot_overlap_check
        add     pc, r0, copy_offset
end_routine boot_self_copy

/* Makes the decoder's globals usable: adds the load offset to boot_got and clears bss. */
routine boot_fixup
        adr     ip, boot_link_words
        ldm     ip, {r0, r4-r7}                 /* own address; bss start, end; GOT start, end */
        subs    r0, ip, r0
        beq     2f
        .irp    bound, r4, r5, r6, r7
        add     \bound, \bound, r0
        .endr
1:      ldr     r1, [r6]
        add     r1, r1, r0
        str     r1, [r6], #4
        cmp     r6, r7
        blo     1b

        /* The last step may run into the bottom of the stack, which holds nothing. */
2:      .irp    word, r0, r1, r2, r3
        mov     \word, #0
        .endr
3:      stmia   r4!, {r0-r3}
        cmp     r4, r5
        blo     3b
end_routine boot_fixup

routine boot_decompress_and_enter
        tst     kernel, #boot_caches_deferred
        bic     kernel, kernel, #boot_caches_deferred
        blne    boot_caches_enable

        mov     r0, kernel
        mov     r1, sp
        add     r2, sp, #HEAP_SIZE
        mov     r3, machine_type
        bl      boot_unpack_payload

        kernel_end r1
        mov     r0, kernel
        bl      boot_caches_flush
        b       boot_hand_off
end_routine boot_decompress_and_enter

/* The first five are link addresses, the only ones in the code. The others are distances. */
        .global boot_link_words
boot_link_words:
                .long   boot_link_words
                .long   boot_bss_start, boot_bss_end
                .long   boot_got, boot_got_end
.Lstack_top:    .long   boot_stack_top - .Lstack_top
.Ldata_end:     .long   image_file_end - .Lstack_top
.Lheadroom:     .long   boot_bss_end - boot_overlap_check + SECTION_MAP_SIZE + STACK_AND_HEAP_ROOM
.Lsize_word:    .long   boot_payload_size_word - .Lsize_word
        .size   boot_link_words, . - boot_link_words
