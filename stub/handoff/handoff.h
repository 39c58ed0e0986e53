#pragma once

#include "uefi/loaded_image.h"

/// The last step: builds the device tree, leaves boot services and starts the kernel at `image_address`.
/// It returns only on failure, which it has reported, and has then freed what it allocated.
efi::Status stub_build_device_tree_and_exit(efi::Handle image_handle,
                                            const efi::EFI_LOADED_IMAGE_PROTOCOL& image,
                                            uint32_t image_address, const char* command_line);
