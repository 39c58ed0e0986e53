#pragma once

#include <cstdint>

extern "C" {

/// The message for one of the decoder's `xz_ret` values, or null for success.
const char* boot_xz_result_map(int result);

/// Decodes one XZ stream in a single call, with no bound on the output. Returns 0, or -1 after one call of
/// `error`. A null input stands for a fresh 4 KiB block of the heap.
int boot_xz_unpack(const uint8_t* input, uint32_t input_size, uint8_t* output, void (*error)(const char*));
}
