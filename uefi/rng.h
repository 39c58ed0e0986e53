#pragma once

#include "uefi/types.h"

namespace efi {

constexpr Guid EFI_RNG_PROTOCOL_GUID = make_guid("3152bca5-eade-433d-862e-c01cdc291f44");
constexpr Guid EFI_RNG_ALGORITHM_RAW = make_guid("e43176d7-b6e8-4827-b784-7ffdc4b68561");

struct EFI_RNG_PROTOCOL {
    void* GetInfo;
    Status (*GetRNG)(EFI_RNG_PROTOCOL* This, const Guid* RNGAlgorithm, UINTN RNGValueLength,
                     uint8_t* RNGValue);
};
EFI_ASSERT_LAYOUT(offsetof(EFI_RNG_PROTOCOL, GetRNG) == 4);

} // namespace efi
