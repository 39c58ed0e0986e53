/*
 * What boot loaders and UEFI firmware read before they start the image. None of our own code looks at it.
 * The image_* and pe_* figures come from the linker script.
 */
#include "image/layout.h"

#define IMAGE_MAGIC             0x016f2818
#define BYTE_ORDER_MARKER       0x04030201
#define TABLE_MARKER            0x45454545

#define MACHINE_ARM             0x01c2
#define FILE_EXECUTABLE         0x0002
#define FILE_NO_LINE_NUMBERS    0x0004
#define FILE_32_BIT             0x0100
#define FILE_NO_DEBUG           0x0200
#define MAGIC_PE32              0x010b
#define EFI_APPLICATION         10
#define DATA_DIRECTORIES        6

#define SECTION_CODE            0x00000020
#define SECTION_DATA            0x00000040
#define SECTION_EXECUTE         0x20000000
#define SECTION_READ            0x40000000
#define SECTION_WRITE           0x80000000

#define A32_HINT_NOP            0xe320f000

/* Every section is loaded at its own file offset. */
.macro section_header name, start, size_in_memory, size_in_file, flags
1:      .ascii  "\name"
        .org    1b + 8
        .long   \size_in_memory                 /* VirtualSize */
        .long   \start                          /* VirtualAddress */
        .long   \size_in_file                   /* SizeOfRawData */
        .long   \start                          /* PointerToRawData */
        .long   0, 0                            /* PointerToRelocations, PointerToLinenumbers */
        .short  0, 0                            /* NumberOfRelocations, NumberOfLinenumbers */
        .long   \flags                          /* Characteristics */
.endm

        .syntax unified
        .arm
        .section .image.headers, "ax"

        .global boot_image_start
boot_image_start:
        /* This instruction is stored as "MZ%\xe2", which PE loaders look for. The second undoes the first. */
        eor     r5, r5, #0x4d000
        eor     r5, r5, #0x4d000
        .rept   6
        .inst   A32_NOP
        .endr
        b       boot_entry

        .org    0x24
        .global boot_image_header
boot_image_header:
        .long   IMAGE_MAGIC
        .long   0                               /* load address: any */
        .long   image_file_end
        .long   BYTE_ORDER_MARKER
        .long   TABLE_MARKER
        .long   boot_extra_table

        .org    0x3c
        .long   .Lpe_signature - boot_image_start       /* e_lfanew */

.Lpe_signature:
        .ascii  "PE\0\0"
        .short  MACHINE_ARM                     /* Machine */
        .short  2                               /* NumberOfSections */
        .long   0                               /* TimeDateStamp */
        .long   0, 0                            /* PointerToSymbolTable, NumberOfSymbols */
        .short  .Lsection_headers - .Loptional_header   /* SizeOfOptionalHeader */
        .short  FILE_EXECUTABLE | FILE_NO_LINE_NUMBERS | FILE_32_BIT | FILE_NO_DEBUG

.Loptional_header:
        .short  MAGIC_PE32                      /* Magic */
        .byte   0x02, 0x14                      /* MajorLinkerVersion, MinorLinkerVersion */
        .long   pe_text_size                    /* SizeOfCode */
        .long   pe_data_size_in_memory          /* SizeOfInitializedData */
        .long   0                               /* SizeOfUninitializedData */
        .long   stub_image_entry                /* AddressOfEntryPoint */
        .long   image_text_start                /* BaseOfCode */
        .long   image_data_start                /* BaseOfData */
        .long   0                               /* ImageBase */
        .long   PE_SECTION_ALIGNMENT            /* SectionAlignment */
        .long   PE_FILE_ALIGNMENT               /* FileAlignment */
        .short  0, 0                            /* Major, MinorOperatingSystemVersion */
        .short  3, 0                            /* Major, MinorImageVersion */
        .short  0, 0                            /* Major, MinorSubsystemVersion */
        .long   0                               /* Win32VersionValue */
        .long   pe_image_size                   /* SizeOfImage */
        .long   image_text_start                /* SizeOfHeaders */
        .long   0                               /* CheckSum */
        .short  EFI_APPLICATION                 /* Subsystem */
        .short  0                               /* DllCharacteristics */
        .long   0, 0, 0, 0                      /* SizeOf{Stack,Heap}{Reserve,Commit} */
        .long   0                               /* LoaderFlags */
        .long   DATA_DIRECTORIES                /* NumberOfRvaAndSizes */
        .zero   DATA_DIRECTORIES * 8            /* no imports and no base relocations */

.Lsection_headers:
        section_header .text, image_text_start, pe_text_size, pe_text_size, \
                (SECTION_CODE | SECTION_EXECUTE | SECTION_READ)
        section_header .data, image_data_start, pe_data_size_in_memory, pe_data_size_in_file, \
                (SECTION_DATA | SECTION_READ | SECTION_WRITE)

        .inst   A32_HINT_NOP, A32_HINT_NOP
        .org    PE_SECTION_ALIGNMENT

/* Entries of {length in words, tag, values}, ended by a zero word. */
        .section .image.extra_table, "a"
        .balign 4
        .global boot_extra_table
boot_extra_table:
        .long   (1f - boot_extra_table) / 4
        .ascii  "QVMH"
        .long   boot_payload_size_word
        .long   image_kernel_bss_size
        .long   KERNEL_OFFSET
        .long   HEAP_SIZE
1:      .long   0
