#pragma once

#include "uefi/system_table.h"

namespace efi {

constexpr Guid EFI_LOADED_IMAGE_PROTOCOL_GUID = make_guid("5b1b31a1-9562-11d2-8e3f-00a0c969723b");

struct EFI_LOADED_IMAGE_PROTOCOL {
    uint32_t Revision;
    Handle ParentHandle;
    EFI_SYSTEM_TABLE* SystemTable;
    Handle DeviceHandle;
    EFI_DEVICE_PATH_PROTOCOL* FilePath;
    void* Reserved;
    uint32_t LoadOptionsSize;    ///< in bytes
    const char16_t* LoadOptions; ///< need not end in a NUL
};
EFI_ASSERT_LAYOUT(offsetof(EFI_LOADED_IMAGE_PROTOCOL, DeviceHandle) == 12);
EFI_ASSERT_LAYOUT(offsetof(EFI_LOADED_IMAGE_PROTOCOL, LoadOptions) == 28);

} // namespace efi
