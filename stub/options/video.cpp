#include "stub/options/video.h"

#include "runtime/char_class.h"
#include "stub/options/syntax.h"
#include "uefi/graphics_output.h"

VideoRequest stub_video_request = {};

namespace {

void parse_mode_number(const char* text)
{
    const auto number = static_cast<uint32_t>(take_number(text, 0));
    if (!at_element_end(text))
        return;

    stub_video_request.kind = VideoKind::mode_number;
    stub_video_request.mode_number = number;
}

void parse_resolution(const char* text)
{
    const auto width = static_cast<uint32_t>(take_number(text, 10));
    if (!skip_prefix(text, "x") || !is_digit(*text))
        return;
    const auto height = static_cast<uint32_t>(take_number(text, 10));

    int32_t pixel_format = any_pixel_format;
    uint8_t depth = any_depth;
    if (skip_prefix(text, "-")) {
        if (skip_prefix(text, "rgb"))
            pixel_format = efi::PixelRedGreenBlueReserved8BitPerColor;
        else if (skip_prefix(text, "bgr"))
            pixel_format = efi::PixelBlueGreenRedReserved8BitPerColor;
        else if (is_digit(*text))
            depth = static_cast<uint8_t>(take_number(text, 10));
        else
            return;
    }

    if (at_element_end(text))
        stub_video_request = {VideoKind::resolution, {.width = width}, height, pixel_format, depth};
}

} // namespace

void stub_parse_video_option(const char* text)
{
    for (; *text != '\0'; text = next_element(text)) {
        if (skip_prefix(text, "mode="))
            parse_mode_number(text);
        else if (is_digit(*text))
            parse_resolution(text);
        else if (element_is(text, "auto"))
            stub_video_request.kind = VideoKind::largest;
        else if (element_is(text, "list"))
            stub_video_request.kind = VideoKind::list;
    }
}
