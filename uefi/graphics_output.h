/*
 * Describes the UEFI graphics output protocol, through which a program lists and sets screen modes
 * and finds the frame buffer. QueryMode describes any mode by number, while the Mode structure
 * describes the current one.
 */
#pragma once

#include "uefi/types.h"

namespace efi {

constexpr Guid EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID = make_guid("9042a9de-23dc-4a38-96fb-7aded080516a");

// The values follow from the order, 0 to 3, and are the firmware's, so new names cannot go in
// between.
enum EFI_GRAPHICS_PIXEL_FORMAT : int32_t {
    PixelRedGreenBlueReserved8BitPerColor,
    PixelBlueGreenRedReserved8BitPerColor,
    PixelBitMask,
    // No frame buffer that the CPU can write to directly.
    PixelBltOnly,
};

// Valid only if the format is PixelBitMask.
struct EFI_PIXEL_BITMASK {
    uint32_t RedMask;
    uint32_t GreenMask;
    uint32_t BlueMask;
    uint32_t ReservedMask;
};

struct EFI_GRAPHICS_OUTPUT_MODE_INFORMATION {
    uint32_t Version;
    uint32_t HorizontalResolution;
    uint32_t VerticalResolution;
    EFI_GRAPHICS_PIXEL_FORMAT PixelFormat;
    EFI_PIXEL_BITMASK PixelInformation;
    // Can exceed HorizontalResolution, so the step from row to row must come from here.
    uint32_t PixelsPerScanLine;
};
static_assert(sizeof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION) == 36);

struct EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE {
    uint32_t MaxMode;
    uint32_t Mode;
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION* Info;
    UINTN SizeOfInfo;
    PhysicalAddress FrameBufferBase;
    UINTN FrameBufferSize;
};
EFI_ASSERT_LAYOUT(offsetof(EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE, FrameBufferBase) == 16);

struct EFI_GRAPHICS_OUTPUT_PROTOCOL {
    /// Info receives pool memory that the caller frees.
    Status (*QueryMode)(EFI_GRAPHICS_OUTPUT_PROTOCOL* This, uint32_t ModeNumber, UINTN* SizeOfInfo,
                        EFI_GRAPHICS_OUTPUT_MODE_INFORMATION** Info);
    // Changes what Mode describes, so read its fields again afterwards.
    Status (*SetMode)(EFI_GRAPHICS_OUTPUT_PROTOCOL* This, uint32_t ModeNumber);
    void* Blt;
    EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE* Mode;
};
EFI_ASSERT_LAYOUT(offsetof(EFI_GRAPHICS_OUTPUT_PROTOCOL, Mode) == 12);

} // namespace efi
