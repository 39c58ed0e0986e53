#include "stub/records/initrd.h"

#include "stub/base/console.h"
#include "stub/base/pool.h"
#include "stub/base/system_table.h"
#include "stub/options/files.h"
#include "stub/options/options.h"
#include "stub/services/measure.h"
#include "stub/services/pages.h"
#include "uefi/load_file.h"

using namespace efi;

namespace {

struct InitrdMediaPath {
    EFI_DEVICE_PATH_PROTOCOL vendor_node;
    Guid vendor;
    EFI_DEVICE_PATH_PROTOCOL end_node;
};
static_assert(sizeof(InitrdMediaPath) == 24);

constexpr InitrdMediaPath initrd_media_path = {
    {MEDIA_DEVICE_PATH, MEDIA_VENDOR_DP, offsetof(InitrdMediaPath, end_node)},
    ORVAX_EFI_INITRD_MEDIA_GUID,
    {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, sizeof(EFI_DEVICE_PATH_PROTOCOL)},
};

struct Initrd {
    Pages pages;
    uint32_t size = 0; ///< a provider may deliver less than it asked room for
};

Status load_from_provider(EFI_LOAD_FILE2_PROTOCOL& provider, const EFI_DEVICE_PATH_PROTOCOL* path,
                          uint32_t limit, Initrd& initrd)
{
    UINTN size = 0;
    if (provider.LoadFile(&provider, path, false, &size, nullptr) != EFI_BUFFER_TOO_SMALL)
        return EFI_LOAD_ERROR;

    uint32_t address;
    if (auto status = stub_alloc_pages_below(size, address, limit); failed(status))
        return status;
    initrd.pages.reset(address, size);

    if (failed(provider.LoadFile(&provider, path, false, &size, initrd.pages.data())))
        return EFI_LOAD_ERROR;
    initrd.size = size;

    stub_print(LEVEL_INFO "Loaded initrd from ORVAX_EFI_INITRD_MEDIA_GUID device path\n");
    if (size != 0 && !failed(stub_measure_event(address, size, MeasuredEvent::initrd)))
        stub_print(LEVEL_INFO "Measured initrd data into PCR 9\n");
    return EFI_SUCCESS;
}

Status load_from_files(const EFI_LOADED_IMAGE_PROTOCOL& image, uint32_t soft_limit, uint32_t hard_limit,
                       Initrd& initrd)
{
    static constexpr char16_t option[] = u"initrd=";

    uint32_t address;
    const Status status = stub_load_option_files(image, option, sizeof option - sizeof(char16_t), soft_limit,
                                                 hard_limit, &address, &initrd.size);
    if (failed(status))
        return status;
    initrd.pages.reset(address, initrd.size);

    stub_print(LEVEL_INFO "Loaded initrd from command line option\n");
    return EFI_SUCCESS;
}

Status publish(Initrd& initrd, stub_initrd_table** out_table)
{
    auto table = Pool<stub_initrd_table>::allocate(EfiLoaderData);
    if (!table)
        return table.status();

    *table = {.base = initrd.pages.address(), .size = initrd.size};
    if (auto status = install_table(ORVAX_EFI_INITRD_MEDIA_GUID, table.get()); failed(status))
        return status;
    if (out_table)
        *out_table = table.get();

    // Both belong to the kernel from here on.
    table.release();
    initrd.pages.release();
    return EFI_SUCCESS;
}

Status load_and_publish(const EFI_LOADED_IMAGE_PROTOCOL* image, uint32_t soft_limit, uint32_t hard_limit,
                        stub_initrd_table** out_table)
{
    Initrd initrd;

    const EFI_DEVICE_PATH_PROTOCOL* path = &initrd_media_path.vendor_node;
    EFI_LOAD_FILE2_PROTOCOL* provider;
    Status status = device_protocol(path, EFI_LOAD_FILE2_PROTOCOL_GUID, provider);
    const bool provided = !failed(status);
    if (provided)
        status = load_from_provider(*provider, path, hard_limit, initrd);

    // Either there is no provider, or there were no pages for what it has.
    if (status == EFI_NOT_FOUND) {
        status = image ? load_from_files(*image, soft_limit, hard_limit, initrd) : EFI_NOT_READY;
        if (status == EFI_NOT_READY || status == EFI_UNSUPPORTED)
            return provided ? EFI_NOT_FOUND : EFI_SUCCESS;
    }

    return failed(status) ? status : publish(initrd, out_table);
}

} // namespace

Status stub_obtain_initrd(const EFI_LOADED_IMAGE_PROTOCOL* image, uint32_t soft_limit, uint32_t hard_limit,
                          stub_initrd_table** out_table)
{
    if (stub_flag_noinitrd)
        return EFI_SUCCESS;

    const Status status = load_and_publish(image, soft_limit, hard_limit, out_table);
    if (failed(status))
        stub_print(LEVEL_ERROR "ERROR: Failed to load initrd: 0x%lx\n", status);
    return status;
}
