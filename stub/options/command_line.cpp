#include "stub/options/command_line.h"

#include "runtime/address.h"
#include "runtime/char_class.h"
#include "stub/base/console.h"
#include "stub/base/format.h"
#include "stub/base/pool.h"
#include "stub/base/unicode.h"
#include "stub/options/options.h"
#include "stub/services/measure.h"

using namespace efi;

namespace {

/// Applies when the load options give an empty line.
constexpr char default_command_line[] = "";

/// The line's length in UTF-8. A line that is too long ends before an option, never inside one.
uint32_t line_length(const char16_t* next, uint32_t units)
{
    const char16_t* const end = next + units;
    uint32_t len = 0;
    uint32_t last_blank = 0;
    bool in_quotes = false;

    while (next != end && *next != 0 && *next != '\n') {
        // Its other half is missing.
        if (is_high_surrogate(*next) && next + 1 == end)
            break;

        const char32_t character = take_utf16_character(next);
        const uint32_t bytes = utf8_length(character);
        if (character == '"')
            in_quotes = !in_quotes;
        else if (!in_quotes && bytes == 1 && is_blank(static_cast<char>(character)))
            last_blank = len;

        len += bytes;
        if (len > longest_command_line) {
            stub_print(LEVEL_ERROR "ERROR: Command line is too long: truncated to %d bytes\n", last_blank);
            return last_blank;
        }
    }
    return len;
}

} // namespace

char* stub_cmdline_to_utf8(const EFI_LOADED_IMAGE_PROTOCOL& image, int32_t& size)
{
    uint32_t len = 0;
    if (image.LoadOptions && image.LoadOptionsSize != 0) {
        (void)stub_measure_event(address_of(image.LoadOptions), image.LoadOptionsSize,
                                 MeasuredEvent::load_options);
        len = line_length(image.LoadOptions, image.LoadOptionsSize / sizeof(char16_t));
    }

    auto line = Pool<char>::allocate(EfiLoaderData, len + 1);
    if (!line)
        return nullptr;

    stub_format(line.get(), len + 1, "%.*ls", len, image.LoadOptions);
    size = static_cast<int32_t>(len + 1);
    return line.release();
}

Status stub_prepare_command_line(const EFI_LOADED_IMAGE_PROTOCOL& image, char*& command_line)
{
    int32_t size = 0;
    Pool<char> line(stub_cmdline_to_utf8(image, size));
    if (!line) {
        stub_print(LEVEL_ERROR "ERROR: getting command line via LOADED_IMAGE_PROTOCOL\n");
        return EFI_OUT_OF_RESOURCES;
    }

    Status status = *line == '\0' ? stub_scan_options(default_command_line) : EFI_SUCCESS;
    if (!failed(status))
        status = stub_scan_options(line.get());
    if (failed(status)) {
        stub_print(LEVEL_ERROR "ERROR: Failed to parse options\n");
        return status;
    }

    command_line = line.release();
    return EFI_SUCCESS;
}

void stub_load_options_hook(const char16_t*&, uint32_t&) {}
