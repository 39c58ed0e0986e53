#pragma once

#include "uefi/types.h"

namespace efi {

inline constexpr uint8_t MEDIA_DEVICE_PATH = 0x04;
inline constexpr uint8_t MEDIA_VENDOR_DP = 0x03;
inline constexpr uint8_t MEDIA_FILEPATH_DP = 0x04;
inline constexpr uint8_t END_DEVICE_PATH_TYPE = 0x7f;
inline constexpr uint8_t END_ENTIRE_DEVICE_PATH_SUBTYPE = 0xff;

/// The head of a node, which can lie at any address. In a file path node, the UTF-16 PathName follows it.
struct [[gnu::packed]] EFI_DEVICE_PATH_PROTOCOL {
    uint8_t Type;
    uint8_t SubType;
    uint16_t Length;
};
static_assert(sizeof(EFI_DEVICE_PATH_PROTOCOL) == 4);

constexpr Guid EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID = make_guid("05c99a21-c70f-4ad2-8a5f-35df3343f51e");

struct EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL {
    void* ConvertTextToDeviceNode;
    /// The result is pool memory that the caller frees, or null.
    EFI_DEVICE_PATH_PROTOCOL* (*ConvertTextToDevicePath)(const char16_t* TextDevicePath);
};
EFI_ASSERT_LAYOUT(sizeof(EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL) == 8);

} // namespace efi
