// The UEFI road, from the firmware's call to the hand-off, which ends in boot/from_uefi.S.

#include "stub/entry.h"

#include "stub/base/console.h"
#include "stub/base/pool.h"
#include "stub/base/system_table.h"
#include "stub/handoff/handoff.h"
#include "stub/handoff/placement.h"
#include "stub/options/command_line.h"
#include "stub/options/options.h"
#include "stub/records/cpu_state.h"
#include "stub/records/event_log.h"
#include "stub/records/initrd.h"
#include "stub/records/memreserve.h"
#include "stub/records/screen.h"
#include "stub/records/seed.h"
#include "stub/services/pages.h"
#include "uefi/graphics_output.h"

#include <algorithm>

using namespace efi;

namespace {

/// The installed screen record, or null if there is no usable display.
stub_screen_record* set_up_graphics()
{
    uint32_t handles_size = 0;
    if (locate_handles(EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, handles_size) != EFI_BUFFER_TOO_SMALL)
        return nullptr;

    stub_screen_record* const record = stub_screen_record_create();
    if (record &&
        failed(stub_choose_display_mode(*record, EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, handles_size))) {
        stub_screen_record_destroy(record);
        return nullptr;
    }
    return record;
}

/// The initrd has to lie in the memory that the kernel maps first.
uint32_t initrd_hard_limit(uint32_t image_address)
{
    const uint64_t limit = uint64_t{round_down(image_address, 4 * MiB)} + 512 * MiB;
    return static_cast<uint32_t>(std::min<uint64_t>(limit, highest_address));
}

void apply_runtime_properties()
{
    const auto* table =
        static_cast<const EFI_RT_PROPERTIES_TABLE*>(stub_find_config_table(EFI_RT_PROPERTIES_TABLE_GUID));
    const uint32_t supported = table ? table->RuntimeServicesSupported : EFI_RT_SUPPORTED_ALL;
    if (!(supported & EFI_RT_SUPPORTED_SET_VIRTUAL_ADDRESS_MAP))
        stub_flag_novamap = true;
}

/// Only the first and the last step can end the boot. The others report their own failures, and the kernel
/// does without what they would have left for it.
Status stub_boot_sequence(Handle image_handle, const EFI_LOADED_IMAGE_PROTOCOL& image, uint32_t image_address,
                          const char* command_line)
{
    if (auto status = stub_record_entry_cpu_state(); failed(status))
        return status;

    stub_screen_record* const screen = set_up_graphics();
    stub_collect_event_log();
    (void)stub_obtain_initrd(&image, highest_address, initrd_hard_limit(image_address), nullptr);
    (void)stub_install_seed_table();
    apply_runtime_properties();
    install_memreserve_table();

    const Status status = stub_build_device_tree_and_exit(image_handle, image, image_address, command_line);

    // The firmware may go on to change the mode. The other tables stay true, and stay installed.
    stub_screen_record_destroy(screen);
    return status;
}

} // namespace

Status stub_image_entry(Handle image_handle, EFI_SYSTEM_TABLE* system_table)
{
    stub_system_table = system_table;
    if (system_table->Hdr.Signature != EFI_SYSTEM_TABLE_SIGNATURE)
        return EFI_INVALID_PARAMETER;

    EFI_LOADED_IMAGE_PROTOCOL* image;
    if (auto status = handle_protocol(image_handle, EFI_LOADED_IMAGE_PROTOCOL_GUID, image); failed(status)) {
        stub_print(LEVEL_ERROR "ERROR: Failed to get loaded image protocol\n");
        return status;
    }

    char* line;
    if (auto status = stub_prepare_command_line(*image, line); failed(status))
        return status;
    const Pool<char> command_line(line);

    stub_print(LEVEL_INFO "Booting Orvax Kernel...\n");

    KernelPlacement kernel = {};
    if (auto status = stub_place_kernel(kernel); failed(status)) {
        stub_print(LEVEL_ERROR "ERROR: Failed to relocate kernel\n");
        return status;
    }

    const Status status = stub_boot_sequence(image_handle, *image, kernel.image_address, command_line.get());

    stub_free_pages(kernel.image_size, kernel.image_address);
    stub_free_pages(kernel.reservation_size, kernel.reservation_address);
    return status;
}
