#include "stub/options/files.h"

#include "stub/base/console.h"
#include "stub/base/pool.h"
#include "stub/base/system_table.h"
#include "stub/options/command_line.h"
#include "stub/services/pages.h"
#include "uefi/file.h"

#include <algorithm>
#include <memory>
#include <span>
#include <string.h>

using namespace efi;

EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL* stub_path_converter = nullptr;

namespace {

constexpr size_t longest_name = 255;
constexpr uint32_t largest_total = round_down(highest_address, EFI_PAGE_SIZE);

using Units = std::span<const char16_t>;
using Name = char16_t[longest_name + 1];

/// Holds the name until the file is open, and then what GetInfo tells about it.
struct stub_option_file_buffer {
    EFI_FILE_INFO info;
    Name FileName;
};
static_assert(sizeof(stub_option_file_buffer) == 592);

struct FileCloser {
    void operator()(EFI_FILE_PROTOCOL* file) const { (void)file->Close(file); }
};
using File = std::unique_ptr<EFI_FILE_PROTOCOL, FileCloser>;

struct Limits {
    uint32_t soft;
    uint32_t hard;
};

/// Finds the option's next occurrence, even inside a longer word, and takes the name behind it.
bool take_name(Units& options, Units option, Name& name)
{
    size_t next = option.size();
    while (next < options.size() &&
           memcmp(&options[next - option.size()], option.data(), option.size_bytes()) != 0)
        ++next;
    if (next >= options.size())
        return false;

    while (next < options.size() && (options[next] == '\\' || options[next] == '/'))
        ++next;

    size_t length = 0;
    while (next < options.size() && length < longest_name) {
        const char16_t unit = options[next++];
        if (unit == 0 || unit == '\n' || unit == ' ')
            break;
        name[length++] = unit;
    }
    name[length] = 0;

    options = options.subspan(next);
    return true;
}

Status open_root(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL& file_system, EFI_FILE_PROTOCOL*& root)
{
    const Status status = file_system.OpenVolume(&file_system, &root);
    if (failed(status))
        stub_print(LEVEL_ERROR "ERROR: Failed to open volume\n");
    return status;
}

/// Reads the name as a device path. If that leads to a file system, the name becomes the path on it.
Status resolve_device_path(Name& name, EFI_SIMPLE_FILE_SYSTEM_PROTOCOL*& file_system)
{
    if (!stub_path_converter) {
        EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL* converter;
        if (failed(locate_protocol(EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID, converter)))
            return EFI_UNSUPPORTED;
        stub_path_converter = converter;
    }

    const Pool<EFI_DEVICE_PATH_PROTOCOL> path(stub_path_converter->ConvertTextToDevicePath(name));
    const EFI_DEVICE_PATH_PROTOCOL* node = path.get();
    if (!node || failed(device_protocol(node, EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, file_system)))
        return EFI_NOT_FOUND;

    if (node->Type != MEDIA_DEVICE_PATH || node->SubType != MEDIA_FILEPATH_DP ||
        node->Length < sizeof *node) {
        stub_print(LEVEL_WARNING "WARNING: Unexpected device path node type: (%x, %x)\n", node->Type,
                   node->SubType);
        return EFI_LOAD_ERROR;
    }

    const size_t length = std::min((node->Length - sizeof *node) / sizeof(char16_t), longest_name);
    const void* const PathName = node + 1;
    memcpy(name, PathName, length * sizeof(char16_t));
    name[length] = 0;
    return EFI_SUCCESS;
}

/// Opens the volume that the name spells out, or else the one that the image came from.
Status open_volume(const EFI_LOADED_IMAGE_PROTOCOL& image, Name& name, EFI_FILE_PROTOCOL*& root)
{
    EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* file_system;
    Status status = resolve_device_path(name, file_system);
    if (!failed(status))
        status = open_root(*file_system, root);
    if (status != EFI_NOT_FOUND && status != EFI_UNSUPPORTED)
        return status;

    status = handle_protocol(image.DeviceHandle, EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, file_system);
    if (failed(status)) {
        stub_print(LEVEL_ERROR "ERROR: Failed to handle fs_proto\n");
        return status;
    }
    return open_root(*file_system, root);
}

/// Makes `contents` longer. It moves only when its last page has no room.
Status grow(Pages& contents, uint64_t added, Limits limits)
{
    if (added > largest_total - contents.bytes())
        return EFI_OUT_OF_RESOURCES;
    const uint32_t total = contents.bytes() + static_cast<uint32_t>(added);

    uint32_t address = contents.address();
    if (pages_for(total) == pages_for(contents.bytes())) {
        contents.release();
    } else {
        Status status = EFI_OUT_OF_RESOURCES;
        if (limits.soft < limits.hard)
            status = stub_alloc_pages_below(total, address, limits.soft);
        if (status == EFI_OUT_OF_RESOURCES)
            status = stub_alloc_pages_below(total, address, limits.hard);
        if (failed(status))
            return status;

        if (contents.bytes() != 0)
            memcpy(pointer_to<void>(address), contents.data(), contents.bytes());
    }

    contents.reset(address, total);
    return EFI_SUCCESS;
}

/// Fills `contents` from `position` to its end.
Status read_into(EFI_FILE_PROTOCOL& file, const Pages& contents, uint32_t position)
{
    while (const uint32_t left = contents.bytes() - position) {
        UINTN count = left;
        if (auto status = file.Read(&file, &count, contents.data() + position); failed(status))
            return status;

        if (count == 0 || count > left)
            return EFI_LOAD_ERROR;
        position += count;
    }
    return EFI_SUCCESS;
}

Status append_file(const EFI_LOADED_IMAGE_PROTOCOL& image, stub_option_file_buffer& buffer, Limits limits,
                   Pages& contents)
{
    EFI_FILE_PROTOCOL* opened;
    if (auto status = open_volume(image, buffer.FileName, opened); failed(status))
        return status;
    const File volume(opened);

    for (char16_t* unit = buffer.FileName; *unit != 0; ++unit) {
        if (*unit == '/')
            *unit = '\\';
    }
    if (auto status = volume->Open(volume.get(), &opened, buffer.FileName, EFI_FILE_MODE_READ, 0);
        failed(status)) {
        stub_print(LEVEL_ERROR "ERROR: Failed to open file: %ls\n", buffer.FileName);
        return status;
    }
    const File file(opened);

    UINTN buffer_size = sizeof buffer;
    if (auto status = file->GetInfo(file.get(), &EFI_FILE_INFO_ID, &buffer_size, &buffer); failed(status)) {
        stub_print(LEVEL_ERROR "ERROR: Failed to get file info\n");
        return status;
    }

    const uint32_t position = contents.bytes();
    if (auto status = grow(contents, buffer.info.FileSize, limits); failed(status)) {
        stub_print(LEVEL_ERROR "ERROR: Failed to allocate memory for files\n");
        return status;
    }

    // A directory reads as records that never add up to its size, and firmware can fault on storing one at
    // an unaligned position.
    const bool is_directory = buffer.info.Attribute & EFI_FILE_DIRECTORY && buffer.info.FileSize != 0;
    const Status status = is_directory ? EFI_LOAD_ERROR : read_into(*file, contents, position);
    if (failed(status))
        stub_print(LEVEL_ERROR "ERROR: Failed to read file\n");
    return status;
}

} // namespace

Status stub_load_option_files(const EFI_LOADED_IMAGE_PROTOCOL& image, const char16_t* option,
                              uint32_t option_bytes, uint32_t soft_limit, uint32_t hard_limit,
                              uint32_t* out_address, uint32_t* out_size)
{
    if (!out_address || !out_size)
        return EFI_INVALID_PARAMETER;

    const char16_t* load_options = image.LoadOptions;
    uint32_t load_options_size = image.LoadOptionsSize;
    stub_load_options_hook(load_options, load_options_size);
    Units options(load_options, load_options ? load_options_size / sizeof(char16_t) : 0);

    Pages contents;
    stub_option_file_buffer buffer;
    while (take_name(options, {option, option_bytes / sizeof(char16_t)}, buffer.FileName)) {
        if (auto status = append_file(image, buffer, {soft_limit, hard_limit}, contents); failed(status))
            return status;
    }

    *out_address = contents.address();
    *out_size = contents.bytes();
    contents.release();
    return *out_size == 0 ? EFI_NOT_READY : EFI_SUCCESS;
}
