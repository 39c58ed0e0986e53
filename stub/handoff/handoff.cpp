#include "stub/handoff/handoff.h"

#include "boot/from_uefi.h"
#include "stub/base/console.h"
#include "stub/base/pool.h"
#include "stub/handoff/device_tree.h"
#include "stub/handoff/exit.h"
#include "stub/options/files.h"
#include "stub/options/options.h"
#include "stub/records/cpu_state.h"
#include "stub/services/pages.h"
#include "stub/services/secure_boot.h"

#include <string.h>

using namespace efi;

namespace {

/// Nothing verifies a "dtb=" file, so it is loaded only when Secure Boot is known to be off.
/// False if a file was named and could not be loaded.
bool load_tree_file(const EFI_LOADED_IMAGE_PROTOCOL& image, const char* command_line, Pages& file)
{
    static constexpr char16_t option[] = u"dtb=";

    if (stub_query_secure_boot() != stub_secure_boot_disabled) {
        if (strstr(command_line, "dtb="))
            stub_print(LEVEL_ERROR "ERROR: Ignoring DTB from command line.\n");
        return true;
    }

    uint32_t address, size;
    const Status status = stub_load_option_files(image, option, sizeof option - sizeof(char16_t),
                                                 highest_address, highest_address, &address, &size);
    if (failed(status) && status != EFI_NOT_READY) {
        stub_print(LEVEL_ERROR "ERROR: Failed to load device tree!\n");
        return false;
    }
    file.reset(address, size);
    return true;
}

/// The tree to start from, or null.
const void* choose_source(const Pages& file, uint32_t& size)
{
    size = file.bytes();
    if (size != 0) {
        stub_print(LEVEL_INFO "Using DTB from command line\n");
        return file.data();
    }

    const void* const tree = stub_find_firmware_device_tree(size);
    stub_print(tree ? LEVEL_INFO "Using DTB from configuration table\n"
                    : LEVEL_INFO "Generating empty DTB\n");
    return tree;
}

/// Returns only on failure. Its owners then free the new tree, the file and the runtime buffer, in this
/// order. On success they never get to run, which is as well: there are no boot services left to free
/// anything.
Status hand_off(Handle image_handle, const EFI_LOADED_IMAGE_PROTOCOL& image, uint32_t image_address,
                const char* command_line)
{
    stub_exit_context context = {};
    uint32_t descriptor_size = 0;
    uint32_t descriptor_version = 0;
    if (!stub_flag_novamap) {
        const Status status =
            stub_alloc_runtime_map(context.runtime_descriptors, descriptor_size, descriptor_version);
        if (failed(status)) {
            stub_print(LEVEL_ERROR "ERROR: Unable to retrieve UEFI memory map.\n");
            return status;
        }
    }
    const Pool<uint8_t> runtime_buffer(context.runtime_descriptors.data());

    Pages file;
    if (!load_tree_file(image, command_line, file))
        return EFI_LOAD_ERROR;
    uint32_t source_size;
    const void* const source = choose_source(file, source_size);

    stub_print(LEVEL_INFO "Exiting boot services...\n");

    uint32_t tree_address;
    if (failed(stub_alloc_pages_below(device_tree_capacity, tree_address, highest_address))) {
        stub_print(LEVEL_ERROR "ERROR: Unable to allocate memory for new device tree.\n");
        return EFI_LOAD_ERROR;
    }
    const Pages tree(tree_address, device_tree_capacity);

    if (!build_device_tree(tree.data(), source, source_size, command_line)) {
        stub_print(LEVEL_ERROR "ERROR: Unable to construct new device tree.\n");
        return EFI_LOAD_ERROR;
    }

    context.device_tree = tree.data();
    if (failed(stub_leave_boot_services(image_handle, context, stub_exit_callback))) {
        stub_print(LEVEL_ERROR "ERROR: Exit boot services failed.\n");
        return EFI_LOAD_ERROR;
    }

    if (!stub_flag_novamap)
        set_virtual_address_map(context, descriptor_size, descriptor_version);
    stub_record_exit_cpu_state();
    boot_from_uefi(image_address, tree.address(), total_size_of(tree.data()));
}

} // namespace

Status stub_build_device_tree_and_exit(Handle image_handle, const EFI_LOADED_IMAGE_PROTOCOL& image,
                                       uint32_t image_address, const char* command_line)
{
    const Status status = hand_off(image_handle, image, image_address, command_line);
    stub_print(LEVEL_ERROR "ERROR: Failed to update FDT and exit boot services\n");
    return status;
}
