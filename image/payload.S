/* The compressed kernel. make-image assembles this beside kernel.xz and defines KERNEL_SIZE. */

        .section .image.payload, "a"
        .balign 4
        .global boot_payload, boot_payload_size_word, boot_payload_end
boot_payload:
        .incbin "kernel.xz"
boot_payload_size_word:
        .long   KERNEL_SIZE
boot_payload_end:
