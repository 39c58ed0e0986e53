# Everything in the image but the kernel: the archives and the linker script that image/make-image links.

add_compile_options(
    -marm -march=armv4 -Wa,--fix-v4bx
    -mfloat-abi=soft
    -mno-unaligned-access                   # they fault with the MMU off
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
    $<$<COMPILE_LANGUAGE:ASM>:-Wa,--fatal-warnings>
    "$<$<COMPILE_LANGUAGE:C,CXX>:-Os;-ffreestanding;-fpic;-fno-stack-protector;-fno-unwind-tables>"
    "$<$<COMPILE_LANGUAGE:C,CXX>:-ffunction-sections;-fdata-sections>"
    # It trades size for speed even at -Os.
    $<$<COMPILE_LANGUAGE:C,CXX>:-fno-move-loop-invariants>
    # Or memset would call itself.
    $<$<COMPILE_LANGUAGE:C,CXX>:-fno-tree-loop-distribute-patterns>
    "$<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions;-fno-rtti;-fno-threadsafe-statics;-Wconversion;-Wno-psabi>")

# Code that runs before boot_fixup, or can, and so must not use the GOT.
set(pc_relative "$<$<COMPILE_LANGUAGE:C,CXX>:-include${PROJECT_SOURCE_DIR}/cmake/hidden.h>")
function(add_pc_relative_library name)
    add_library(${name} STATIC ${ARGN})
    target_compile_options(${name} PRIVATE ${pc_relative})
endfunction()

add_pc_relative_library(runtime ${runtime_sources})

add_pc_relative_library(fdt ${libfdt_sources})
target_compile_options(fdt PRIVATE -fwhole-program)

add_pc_relative_library(boot
    image/headers.S
    boot/cache_disable.S
    boot/cache_enable.S
    boot/cache_flush.S
    boot/cpu_table.S
    boot/entry.S
    boot/from_uefi.S
    boot/hyp.S
    boot/kernel_entry.S
    boot/halt.cpp
    ${ram_start_sources})

# Firmware may be Thumb code, and calls to and from it need ARMv5T. The stub has no bss, because that is
# cleared only when the stub is done.
add_pc_relative_library(stub ${stub_sources} stub/base/cpu_registers.cpp)
target_compile_options(stub PRIVATE -march=armv5t -fno-zero-initialized-in-bss)

add_library(decoder STATIC ${decoder_sources} boot/unpack.cpp)

# The boot spends its time in these three. Everything else is optimised for size. Scheduling before register
# allocation costs spills, and tuning for a later core leaves the code ARMv4.
set_source_files_properties(boot/xz/lzma2.c boot/xz/crc32.cpp ${xz_folder}/xz_dec_bcj.c PROPERTIES
    COMPILE_OPTIONS "-O3;-fmove-loop-invariants;-fno-schedule-insns;-mtune=cortex-a15")

add_custom_command(OUTPUT image.ld
    COMMAND ${CMAKE_C_COMPILER} -E -P -undef -x assembler-with-cpp -I ${PROJECT_SOURCE_DIR}
            ${PROJECT_SOURCE_DIR}/image/image.ld.in -o image.ld
    DEPENDS image/image.ld.in image/layout.h
    VERBATIM)

set(archives boot decoder fdt runtime stub)
add_custom_command(OUTPUT addressing.checked
    COMMAND ${PROJECT_SOURCE_DIR}/image/check-addressing ${CMAKE_BINARY_DIR}
    COMMAND ${CMAKE_COMMAND} -E touch addressing.checked
    DEPENDS image/check-addressing ${archives}
    VERBATIM)

add_custom_target(image_parts ALL DEPENDS image.ld addressing.checked)
