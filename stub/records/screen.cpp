#include "stub/records/screen.h"

#include "stub/base/pool.h"
#include "stub/base/system_table.h"
#include "stub/records/display_mode.h"

#include <span>

using namespace efi;

constinit Guid stub_guid_screen_table = make_guid("e03fc20a-85dc-406e-b90e-4ab502371d95");

namespace {

constexpr uint8_t video_type_uefi = 0x70;
constexpr uint32_t capability_always = 1 << 0;
constexpr uint32_t capability_high_base = 1 << 1;

/// The usable display that the console writes to, or else the first usable one.
EFI_GRAPHICS_OUTPUT_PROTOCOL* choose_display(std::span<const Handle> handles, const Guid& protocol)
{
    EFI_GRAPHICS_OUTPUT_PROTOCOL* first = nullptr;
    for (Handle handle : handles) {
        EFI_GRAPHICS_OUTPUT_PROTOCOL* display;
        if (failed(handle_protocol(handle, protocol, display)) || !is_usable(*display->Mode->Info))
            continue;

        void* mark;
        if (!failed(handle_protocol(handle, EFI_CONSOLE_OUT_DEVICE_GUID, mark)))
            return display;
        if (!first)
            first = display;
    }
    return first;
}

EFI_PIXEL_BITMASK masks_of(const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION& info)
{
    if (info.PixelFormat == PixelBitMask)
        return info.PixelInformation;
    if (info.PixelFormat == PixelRedGreenBlueReserved8BitPerColor)
        return {0x000000ff, 0x0000ff00, 0x00ff0000, 0xff000000};
    return {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000};
}

void describe(stub_screen_record& record, const EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE& mode)
{
    const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION& info = *mode.Info;

    record.video_type = video_type_uefi;
    record.fb_width = static_cast<uint16_t>(info.HorizontalResolution);
    record.fb_height = static_cast<uint16_t>(info.VerticalResolution);
    record.pages = 1;

    record.fb_base_low = static_cast<uint32_t>(mode.FrameBufferBase);
    record.fb_base_high = static_cast<uint32_t>(mode.FrameBufferBase >> 32);
    record.capabilities = capability_always | (record.fb_base_high != 0 ? capability_high_base : 0);

    const EFI_PIXEL_BITMASK masks = masks_of(info);
    stub_mask_span(masks.RedMask, record.red_shift, record.red_size);
    stub_mask_span(masks.GreenMask, record.green_shift, record.green_size);
    stub_mask_span(masks.BlueMask, record.blue_shift, record.blue_size);
    stub_mask_span(masks.ReservedMask, record.reserved_shift, record.reserved_size);

    // Unlike stub_pixel_depth, this leaves out the gaps between the masks.
    record.fb_depth =
        static_cast<uint16_t>(record.red_size + record.green_size + record.blue_size + record.reserved_size);
    record.line_length = static_cast<uint16_t>(info.PixelsPerScanLine * record.fb_depth / 8);
    record.fb_size = uint32_t{record.line_length} * record.fb_height;
}

} // namespace

stub_screen_record* stub_screen_record_create()
{
    auto record = Pool<stub_screen_record>::allocate(EfiACPIReclaimMemory);
    if (!record)
        return nullptr;

    *record = {};
    return failed(install_table(stub_guid_screen_table, record.get())) ? nullptr : record.release();
}

void stub_screen_record_destroy(stub_screen_record* record)
{
    if (!record)
        return;
    remove_table(stub_guid_screen_table);
    free_pool(record);
}

Status stub_choose_display_mode(stub_screen_record& record, const Guid& protocol, uint32_t handles_size)
{
    const auto handles = Pool<Handle>::allocate(EfiLoaderData, handles_size);
    if (!handles)
        return handles.status();
    if (auto status = locate_handles(protocol, handles_size, handles.get()); failed(status))
        return status;

    auto* const display = choose_display({handles.get(), handles_size / sizeof(Handle)}, protocol);
    if (!display)
        return EFI_NOT_FOUND;

    apply_video_request(*display);
    describe(record, *display->Mode);
    return EFI_SUCCESS;
}
