#pragma once

#include "uefi/loaded_image.h"

/// Names both the device path on which a provider offers the initrd, and the table for the kernel.
constexpr efi::Guid ORVAX_EFI_INITRD_MEDIA_GUID = efi::make_guid("5568e427-68fc-4f3d-ac74-ca555231cc68");

struct stub_initrd_table {
    uint32_t base;
    uint32_t size;
};
static_assert(sizeof(stub_initrd_table) == 8);

/// Loads the initrd from a provider, or else from the "initrd=" files of `image`, and installs its table.
/// Having no initrd is a success. A failure has been reported and leaves nothing behind.
/// `image` and `out_table` may be null.
efi::Status stub_obtain_initrd(const efi::EFI_LOADED_IMAGE_PROTOCOL* image, uint32_t soft_limit,
                               uint32_t hard_limit, stub_initrd_table** out_table);
