#include "stub/base/pool.h"

#include "stub/base/system_table.h"

using namespace efi;

void* allocate_pool(EFI_MEMORY_TYPE type, Status& status, uint64_t size)
{
    void* block = nullptr;
    status = size > UINT32_MAX ? EFI_OUT_OF_RESOURCES
                               : boot_services().AllocatePool(type, static_cast<UINTN>(size), &block);
    return failed(status) ? nullptr : block;
}

void free_pool(void* block)
{
    if (block)
        (void)boot_services().FreePool(block);
}
