#pragma once

#include "uefi/graphics_output.h"

/// Whether the mode has a framebuffer that the kernel can draw in.
inline bool is_usable(const efi::EFI_GRAPHICS_OUTPUT_MODE_INFORMATION& mode)
{
    return mode.PixelFormat <= efi::PixelBitMask;
}

/// A mask's lowest set bit, and the distance from there through its highest. Both are 0 for an empty mask.
void stub_mask_span(uint32_t mask, uint8_t& shift, uint8_t& size);

/// Bits per pixel, with any gaps between the masks.
uint8_t stub_pixel_depth(efi::EFI_GRAPHICS_PIXEL_FORMAT format, const efi::EFI_PIXEL_BITMASK& masks);

/// Switches or lists the modes as stub_video_request says. A failure is reported and leaves the mode as it
/// is.
void apply_video_request(efi::EFI_GRAPHICS_OUTPUT_PROTOCOL& display);
