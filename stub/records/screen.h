#pragma once

#include "uefi/types.h"

/// Where the framebuffer is and how its pixels are laid out. The unused bytes are zero.
struct [[gnu::packed, gnu::aligned(4)]] stub_screen_record
{
    uint8_t unused_00[15];
    uint8_t video_type;
    uint8_t unused_10[2];
    uint16_t fb_width;
    uint16_t fb_height;
    uint16_t fb_depth;
    uint32_t fb_base_low;
    uint32_t fb_size;
    uint8_t unused_20[4];
    uint16_t line_length;
    uint8_t red_size, red_shift;
    uint8_t green_size, green_shift;
    uint8_t blue_size, blue_shift;
    uint8_t reserved_size, reserved_shift;
    uint8_t unused_2e[4];
    uint16_t pages;
    uint8_t unused_34[2];
    uint32_t capabilities;
    uint32_t fb_base_high;
    uint8_t unused_3e[2];
};
static_assert(offsetof(stub_screen_record, video_type) == 0x0f &&
              offsetof(stub_screen_record, fb_width) == 0x12);
static_assert(offsetof(stub_screen_record, line_length) == 0x24 &&
              offsetof(stub_screen_record, pages) == 0x32);
static_assert(offsetof(stub_screen_record, capabilities) == 0x36 && sizeof(stub_screen_record) == 64);

extern efi::Guid stub_guid_screen_table;

/// A zeroed record that is installed as a configuration table already, or null.
stub_screen_record* stub_screen_record_create();

/// Uninstalls and frees the record. Does nothing for null.
void stub_screen_record_destroy(stub_screen_record* record);

/// Picks a display, applies the video request to it and describes the resulting mode in the record.
/// `handles_size` is what LocateHandle asks for. It fails, in silence, only if it finds no usable display.
efi::Status stub_choose_display_mode(stub_screen_record& record, const efi::Guid& protocol,
                                     uint32_t handles_size);
