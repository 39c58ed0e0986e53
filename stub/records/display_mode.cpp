#include "stub/records/display_mode.h"

#include "stub/base/console.h"
#include "stub/base/pool.h"
#include "stub/base/system_table.h"
#include "stub/options/video.h"

#include <bit>

using namespace efi;

namespace {

using Display = EFI_GRAPHICS_OUTPUT_PROTOCOL;
using ModeInfo = EFI_GRAPHICS_OUTPUT_MODE_INFORMATION;

bool query_mode(Display& display, uint32_t number, ModeInfo& mode)
{
    UINTN size;
    ModeInfo* answer;
    if (failed(display.QueryMode(&display, number, &size, &answer)))
        return false;

    mode = *Pool<ModeInfo>(answer);
    return true;
}

/// False unless the display could switch to this mode.
bool query_candidate(Display& display, uint32_t number, ModeInfo& mode)
{
    return number != display.Mode->Mode && query_mode(display, number, mode) && is_usable(mode);
}

uint8_t depth_of(const ModeInfo& mode)
{
    return stub_pixel_depth(mode.PixelFormat, mode.PixelInformation);
}

uint32_t mode_by_number(Display& display, uint32_t number)
{
    if (number == display.Mode->Mode)
        return number;

    ModeInfo mode;
    if (number >= display.Mode->MaxMode)
        stub_print(LEVEL_ERROR "ERROR: Requested mode is invalid\n");
    else if (!query_mode(display, number, mode))
        stub_print(LEVEL_ERROR "ERROR: Couldn't get mode information\n");
    else if (!is_usable(mode))
        stub_print(LEVEL_ERROR "ERROR: Invalid PixelFormat\n");
    else
        return number;
    return display.Mode->Mode;
}

bool matches(const ModeInfo& mode, const VideoRequest& request)
{
    return mode.HorizontalResolution == request.width && mode.VerticalResolution == request.height &&
           (request.pixel_format < 0 || request.pixel_format == mode.PixelFormat) &&
           (request.depth == any_depth || request.depth == depth_of(mode));
}

uint32_t mode_by_resolution(Display& display, const VideoRequest& request)
{
    if (matches(*display.Mode->Info, request))
        return display.Mode->Mode;

    ModeInfo mode;
    for (uint32_t number = 0; number < display.Mode->MaxMode; ++number) {
        if (query_candidate(display, number, mode) && matches(mode, request))
            return number;
    }

    stub_print(LEVEL_ERROR "ERROR: Couldn't find requested mode\n");
    return display.Mode->Mode;
}

/// Orders modes by area, and then by depth.
uint64_t rank_of(const ModeInfo& mode)
{
    const uint32_t area = mode.HorizontalResolution * mode.VerticalResolution;
    return uint64_t{area} << 32 | depth_of(mode);
}

uint32_t largest_mode(Display& display)
{
    uint32_t best = display.Mode->Mode;
    uint64_t best_rank = rank_of(*display.Mode->Info);

    ModeInfo mode;
    for (uint32_t number = 0; number < display.Mode->MaxMode; ++number) {
        if (query_candidate(display, number, mode) && rank_of(mode) > best_rank) {
            best = number;
            best_rank = rank_of(mode);
        }
    }
    return best;
}

const char* format_name(EFI_GRAPHICS_PIXEL_FORMAT format)
{
    switch (format) {
    case PixelRedGreenBlueReserved8BitPerColor:
        return "rgb";
    case PixelBlueGreenRedReserved8BitPerColor:
        return "bgr";
    case PixelBitMask:
        return "";
    case PixelBltOnly:
        return "blt";
    }
    return "xxx";
}

/// The user asked for this list, so its lines have no level and "quiet" does not hide them.
void list_modes(Display& display)
{
    constexpr uint32_t ten_seconds = 10'000'000;

    stub_print("Available graphics modes are 0-%u\n", display.Mode->MaxMode - 1);
    stub_console_write_utf8("  * = current mode\n  - = unusable mode\n");

    ModeInfo mode;
    for (uint32_t number = 0; number < display.Mode->MaxMode; ++number) {
        if (!query_mode(display, number, mode))
            continue;

        // With a precision of 0, the depth 0 prints as nothing.
        stub_print("Mode %3u %c%c: Resolution %ux%u-%s%.0hhu\n", number,
                   number == display.Mode->Mode ? '*' : ' ', is_usable(mode) ? ' ' : '-',
                   mode.HorizontalResolution, mode.VerticalResolution, format_name(mode.PixelFormat),
                   mode.PixelFormat == PixelBitMask ? depth_of(mode) : 0);
    }

    stub_console_write_utf8("\nPress any key to continue (or wait 10 seconds)\n");
    EFI_INPUT_KEY key;
    const Status status = stub_wait_key_timeout(ten_seconds, key);
    if (failed(status) && status != EFI_TIMEOUT) {
        stub_print(LEVEL_ERROR "ERROR: Unable to read key, continuing in 10 seconds\n");
        (void)boot_services().Stall(ten_seconds);
    }
}

void switch_to(Display& display, uint32_t number)
{
    if (number != display.Mode->Mode && failed(display.SetMode(&display, number)))
        stub_print(LEVEL_ERROR "ERROR: Failed to set requested mode\n");
}

} // namespace

void stub_mask_span(uint32_t mask, uint8_t& shift, uint8_t& size)
{
    const uint32_t lowest_bit = mask & (0 - mask);
    shift = mask == 0 ? 0 : static_cast<uint8_t>(std::bit_width(lowest_bit) - 1);
    size = static_cast<uint8_t>(std::bit_width(mask >> shift));
}

uint8_t stub_pixel_depth(EFI_GRAPHICS_PIXEL_FORMAT format, const EFI_PIXEL_BITMASK& masks)
{
    uint8_t shift;
    uint8_t depth = 32;
    if (format == PixelBitMask)
        stub_mask_span(masks.RedMask | masks.GreenMask | masks.BlueMask | masks.ReservedMask, shift, depth);
    return depth;
}

void apply_video_request(Display& display)
{
    switch (stub_video_request.kind) {
    case VideoKind::none:
        return;
    case VideoKind::mode_number:
        return switch_to(display, mode_by_number(display, stub_video_request.mode_number));
    case VideoKind::resolution:
        return switch_to(display, mode_by_resolution(display, stub_video_request));
    case VideoKind::largest:
        return switch_to(display, largest_mode(display));
    case VideoKind::list:
        return list_modes(display);
    }
}
