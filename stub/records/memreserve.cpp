#include "stub/records/memreserve.h"

#include "stub/base/console.h"
#include "stub/base/pool.h"
#include "stub/base/system_table.h"

namespace {

/// All zero. The fields are the kernel's to use.
struct stub_memreserve_head {
    uint32_t words[2];
    uint64_t wide_word;
};
static_assert(sizeof(stub_memreserve_head) == 16);

} // namespace

void install_memreserve_table()
{
    auto head = Pool<stub_memreserve_head>::allocate(efi::EfiLoaderData);
    if (!head) {
        stub_print(LEVEL_ERROR "ERROR: Failed to allocate memreserve entry!\n");
        return;
    }

    *head = {};
    if (failed(install_table(stub_guid_memreserve_table, head.get()))) {
        stub_print(LEVEL_ERROR "ERROR: Failed to install memreserve config table!\n");
        return;
    }
    head.release();
}
