set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_ASM_COMPILER arm-none-eabi-gcc)

# There is no C library to link a test program with.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# CFLAGS and its kin in the environment are meant for the host, and must not change the image.
foreach(language C CXX ASM)
    set(CMAKE_${language}_FLAGS "" CACHE STRING "")
endforeach()
set(CMAKE_EXE_LINKER_FLAGS "" CACHE STRING "")
