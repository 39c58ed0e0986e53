#pragma once

#include <cstdint>

// None of these uses global data, so they work before boot_fixup and from the stub.
extern "C" {

/// Walks the text and emits nothing: the direct road knows no output device. A debugger can break here.
void boot_output(const char* text);

[[noreturn]] void boot_halt(const char* message);
[[noreturn]] void boot_report_div_zero();
[[noreturn]] void boot_report_overflow(uint32_t, uint32_t, uint32_t);
}
