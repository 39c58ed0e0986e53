#pragma once

#include "uefi/boot_services.h"
#include "uefi/console.h"
#include "uefi/runtime_services.h"

namespace efi {

inline constexpr uint64_t EFI_SYSTEM_TABLE_SIGNATURE = 0x5453595320494249; // "IBI SYST"

constexpr Guid EFI_DTB_TABLE_GUID = make_guid("b1b621d5-f19c-41a5-830b-d9152c69aae0");

struct EFI_CONFIGURATION_TABLE {
    Guid VendorGuid;
    void* VendorTable;
};
EFI_ASSERT_LAYOUT(sizeof(EFI_CONFIGURATION_TABLE) == 20);

struct EFI_SYSTEM_TABLE {
    EFI_TABLE_HEADER Hdr;
    char16_t* FirmwareVendor;
    uint32_t FirmwareRevision;
    Handle ConsoleInHandle;
    EFI_SIMPLE_TEXT_INPUT_PROTOCOL* ConIn;
    Handle ConsoleOutHandle;
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* ConOut;
    Handle StandardErrorHandle;
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* StdErr;
    EFI_RUNTIME_SERVICES* RuntimeServices;
    EFI_BOOT_SERVICES* BootServices;
    UINTN NumberOfTableEntries;
    EFI_CONFIGURATION_TABLE* ConfigurationTable;
};
EFI_ASSERT_LAYOUT(offsetof(EFI_SYSTEM_TABLE, ConIn) == 36 && offsetof(EFI_SYSTEM_TABLE, ConOut) == 44);
EFI_ASSERT_LAYOUT(offsetof(EFI_SYSTEM_TABLE, RuntimeServices) == 56 && sizeof(EFI_SYSTEM_TABLE) == 72);

} // namespace efi
