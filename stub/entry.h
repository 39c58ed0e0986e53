#pragma once

#include "uefi/system_table.h"

/// The PE entry point. It returns to the firmware only if the boot failed.
extern "C" efi::Status stub_image_entry(efi::Handle image_handle, efi::EFI_SYSTEM_TABLE* system_table);
