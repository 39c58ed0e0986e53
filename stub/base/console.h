#pragma once

#include "uefi/console.h"

// A format may begin with a level marker: the byte 0x01 and a digit.
#define LEVEL_ERROR "\0013"
#define LEVEL_WARNING "\0014"
#define LEVEL_INFO "\0016"
#define LEVEL_DEBUG "\0017"

inline constexpr int32_t threshold_quiet = 4;
inline constexpr int32_t threshold_default = 7;
inline constexpr int32_t threshold_debug = 10;

/// Messages of this level and above are not shown.
extern int32_t stub_log_threshold;

/// Formats as stub_format does. A message with a level gets a prefix; one without is always shown.
/// Returns the text's length, 0 if it was not shown, or -1 if it was cut at 255 bytes.
int32_t stub_print(const char* format, ...);

/// Puts "\r" before every "\n". A byte that is not valid UTF-8 is shown as the character of its value.
void stub_console_write_utf8(const char* text);
efi::Status stub_console_write_utf16(const char16_t* text);

/// EFI_TIMEOUT if no key came in time, and EFI_UNSUPPORTED if there is no keyboard.
efi::Status stub_wait_key_timeout(uint32_t microseconds, efi::EFI_INPUT_KEY& key);
