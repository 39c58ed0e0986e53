#pragma once

#include "uefi/memory.h"

namespace efi {

constexpr Guid EFI_MEMORY_ATTRIBUTE_PROTOCOL_GUID = make_guid("f4560cf6-40ec-4b4a-a192-bf1d57d0b189");

struct EFI_MEMORY_ATTRIBUTE_PROTOCOL {
    using Change = Status (*)(EFI_MEMORY_ATTRIBUTE_PROTOCOL* This, PhysicalAddress BaseAddress,
                              uint64_t Length, uint64_t Attributes);

    Status (*GetMemoryAttributes)(EFI_MEMORY_ATTRIBUTE_PROTOCOL* This, PhysicalAddress BaseAddress,
                                  uint64_t Length, uint64_t* Attributes);
    Change SetMemoryAttributes;
    Change ClearMemoryAttributes;
};
EFI_ASSERT_LAYOUT(sizeof(EFI_MEMORY_ATTRIBUTE_PROTOCOL) == 12);

} // namespace efi
