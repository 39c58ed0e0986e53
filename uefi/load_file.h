#pragma once

#include "uefi/device_path.h"

namespace efi {

constexpr Guid EFI_LOAD_FILE2_PROTOCOL_GUID = make_guid("4006c0c1-fcb3-403e-996d-4a6c8724e06d");

struct EFI_LOAD_FILE2_PROTOCOL {
    Status (*LoadFile)(EFI_LOAD_FILE2_PROTOCOL* This, const EFI_DEVICE_PATH_PROTOCOL* FilePath,
                       BOOLEAN BootPolicy, UINTN* BufferSize, void* Buffer);
};

} // namespace efi
