# Finds the sources of libfdt and XZ Embedded. Both are compiled unmodified, with our flags.
#
# Sets library_includes and xz_folder.

set(LIBFDT_DIR "" CACHE PATH "A folder with the sources of libfdt, in place of Debian's")
set(XZ_EMBEDDED_DIR "" CACHE PATH "A folder with the sources of XZ Embedded, in place of Debian's")

# Shared by both build trees.
cmake_path(GET CMAKE_BINARY_DIR PARENT_PATH library_cache)
cmake_path(APPEND library_cache libraries)

# Unpacks the members of a Debian source tarball that match the patterns, and sets `result` to their folder.
function(unpack_debian_source result package tarball sha256)
    string(SUBSTRING ${sha256} 0 8 version)
    set(folder ${library_cache}/${package}-${version})
    set(${result} ${folder} PARENT_SCOPE)
    if(EXISTS ${folder})
        return()
    endif()

    set(file ${library_cache}/${tarball})
    if(NOT EXISTS ${file})
        execute_process(
            COMMAND ${PROJECT_SOURCE_DIR}/tools/fetch-debian-source ${package} ${tarball} ${library_cache}
            COMMAND_ERROR_IS_FATAL ANY)
    endif()

    file(SHA256 ${file} actual)
    if(NOT actual STREQUAL sha256)
        file(REMOVE ${file})
        message(FATAL_ERROR "${tarball} has the SHA-256 ${actual}, not ${sha256}")
    endif()

    # The folder appears only when it is complete.
    file(MAKE_DIRECTORY ${folder}.partial)
    execute_process(
        COMMAND tar --extract --no-same-owner --file ${file} --directory ${folder}.partial --wildcards ${ARGN}
        COMMAND_ERROR_IS_FATAL ANY)
    file(RENAME ${folder}.partial ${folder})
endfunction()

# Sets `result` to the folder at or below `root` that holds `name`. Copies of a library differ in their layout.
function(folder_of result root name)
    file(GLOB_RECURSE found ${root}/${name})
    if(NOT found)
        message(FATAL_ERROR "There is no ${name} in ${root}")
    endif()
    list(GET found 0 file)
    cmake_path(GET file PARENT_PATH folder)
    set(${result} ${folder} PARENT_SCOPE)
endfunction()

set(libfdt_root ${LIBFDT_DIR})
if(NOT libfdt_root)
    unpack_debian_source(libfdt_root arm-trusted-firmware arm-trusted-firmware_2.8.0+dfsg.orig.tar.xz
                         a4ecc35e0b893fe8682c075fc1bdb858de87e4cb18fbed9a1597e2c9f6d320de
                         */lib/libfdt/*)
endif()
folder_of(libfdt_header_folder ${libfdt_root} libfdt.h)
folder_of(libfdt_folder ${libfdt_root} fdt_ro.c)

set(xz_root ${XZ_EMBEDDED_DIR})
if(NOT xz_root)
    set(members xz.h xz_private.h xz_stream.h xz_lzma2.h xz_dec_stream.c xz_dec_lzma2.c xz_dec_bcj.c)
    list(TRANSFORM members PREPEND */archival/libarchive/unxz/)
    unpack_debian_source(xz_root busybox busybox_1.35.0.orig.tar.bz2
                         faeeb244c35a348a334f4a59e44626ee870fb07b6884d68c10ae8bc19f83a694
                         ${members})
endif()
folder_of(xz_header_folder ${xz_root} xz.h)
folder_of(xz_folder ${xz_root} xz_dec_lzma2.c)

set(library_includes ${libfdt_header_folder} ${libfdt_folder} ${xz_header_folder} ${xz_folder})
