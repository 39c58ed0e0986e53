#pragma once

#include "uefi/types.h"

namespace efi {

constexpr Guid EFI_GLOBAL_VARIABLE = make_guid("8be4df61-93ca-11d2-aa0d-00e098032b8c");
inline constexpr uint32_t EFI_VARIABLE_NON_VOLATILE = 0x1;

struct EFI_RUNTIME_SERVICES {
    EFI_TABLE_HEADER Hdr;
    void* GetTime;
    void* SetTime;
    void* GetWakeupTime;
    void* SetWakeupTime;
    Status (*SetVirtualAddressMap)(UINTN MemoryMapSize, UINTN DescriptorSize, uint32_t DescriptorVersion,
                                   void* VirtualMap);
    void* ConvertPointer;
    Status (*GetVariable)(const char16_t* VariableName, const Guid* VendorGuid, uint32_t* Attributes,
                          UINTN* DataSize, void* Data);
    void* GetNextVariableName;
    Status (*SetVariable)(const char16_t* VariableName, const Guid* VendorGuid, uint32_t Attributes,
                          UINTN DataSize, const void* Data);
};
EFI_ASSERT_LAYOUT(offsetof(EFI_RUNTIME_SERVICES, SetVirtualAddressMap) == 40);
EFI_ASSERT_LAYOUT(offsetof(EFI_RUNTIME_SERVICES, GetVariable) == 48);
EFI_ASSERT_LAYOUT(offsetof(EFI_RUNTIME_SERVICES, SetVariable) == 56);

constexpr Guid EFI_RT_PROPERTIES_TABLE_GUID = make_guid("eb66918a-7eef-402a-842e-931d21c38ae9");
inline constexpr uint32_t EFI_RT_SUPPORTED_SET_VIRTUAL_ADDRESS_MAP = 0x0080;
inline constexpr uint32_t EFI_RT_SUPPORTED_ALL = 0x3fff;

struct EFI_RT_PROPERTIES_TABLE {
    uint16_t Version;
    uint16_t Length;
    uint32_t RuntimeServicesSupported;
};
static_assert(offsetof(EFI_RT_PROPERTIES_TABLE, RuntimeServicesSupported) == 4);

} // namespace efi
