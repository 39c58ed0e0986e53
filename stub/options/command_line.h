#pragma once

#include "uefi/loaded_image.h"

/// Builds the command line and applies its options. On success the caller owns the line, a pool block.
efi::Status stub_prepare_command_line(const efi::EFI_LOADED_IMAGE_PROTOCOL& image, char*& command_line);

/// Measures the load options, and converts them up to the first NUL or line feed into a new pool block.
/// `size` receives the block's size. Null if there is no memory.
char* stub_cmdline_to_utf8(const efi::EFI_LOADED_IMAGE_PROTOCOL& image, int32_t& size);

/// May replace the load options that the file loader scans. It leaves them as they are.
void stub_load_options_hook(const char16_t*& options, uint32_t& size);
