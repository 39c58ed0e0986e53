#include "boot/halt.h"

[[gnu::noipa]] void boot_output(const char* text)
{
    for (const volatile char* next = text; *next != '\0'; ++next) {
    }
}

[[gnu::noinline]] void boot_halt(const char* message)
{
    boot_output("\n\n");
    boot_output(message);
    boot_output("\n\n -- System halted");

    // C++ lets the compiler remove an endless loop that does nothing.
    for (;;)
        asm volatile("");
}

void boot_report_div_zero()
{
    boot_halt("Attempting division by 0!");
}

void boot_report_overflow(uint32_t, uint32_t, uint32_t)
{
    boot_halt("detected buffer overflow");
}
