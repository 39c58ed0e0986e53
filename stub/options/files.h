#pragma once

#include "uefi/loaded_image.h"

/// Null until the firmware has been found to have one.
extern efi::EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL* stub_path_converter;

/// Loads every file that `option` (with its '=') names in the load options, back to back, into pages that the
/// caller then owns. A name is a device path, or else a path on the volume that the image came from.
///
/// The pages lie at or below `soft_limit` if possible, and at or below `hard_limit` in any case.
/// EFI_NOT_READY, with both outputs 0, means that there was nothing to load. Any other failure has been
/// reported, leaves nothing allocated and writes no output.
efi::Status stub_load_option_files(const efi::EFI_LOADED_IMAGE_PROTOCOL& image, const char16_t* option,
                                   uint32_t option_bytes, uint32_t soft_limit, uint32_t hard_limit,
                                   uint32_t* out_address, uint32_t* out_size);
