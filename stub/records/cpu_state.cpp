#include "stub/records/cpu_state.h"

#include "stub/base/console.h"
#include "stub/base/cpu_registers.h"
#include "stub/base/pool.h"
#include "stub/base/system_table.h"

using namespace efi;

constinit Guid stub_guid_cpu_state_table = make_guid("ef79e4aa-3c3d-4989-b902-07a943e550d2");
stub_cpu_state_table* stub_cpu_state = nullptr;

namespace {

constexpr uint32_t control_mmu_on = 0x1;

bool is_hyp(uint32_t cpsr)
{
    constexpr uint32_t mode_mask = 0x1f;
    constexpr uint32_t mode_hyp = 0x1a;
    return (cpsr & mode_mask) == mode_hyp;
}

uint32_t read_control(uint32_t cpsr)
{
    return is_hyp(cpsr) ? read_hsctlr() : read_sctlr();
}

bool cpu_has_lpae()
{
    constexpr uint32_t vmsa_mask = 0xf;
    constexpr uint32_t first_with_lpae = 5;
    constexpr uint32_t last_with_lpae = 7;

    const uint32_t vmsa = read_id_mmfr0() & vmsa_mask;
    return vmsa >= first_with_lpae && vmsa <= last_with_lpae;
}

} // namespace

Status stub_record_entry_cpu_state()
{
    const uint32_t cpsr = read_cpsr();
    const uint32_t control = read_control(cpsr);
    stub_print(LEVEL_INFO "Entering in %s mode with MMU %sabled\n", is_hyp(cpsr) ? "HYP" : "SVC",
               control & control_mmu_on ? "en" : "dis");

    auto record = Pool<stub_cpu_state_table>::allocate(EfiLoaderData);
    if (!record) {
        stub_print(LEVEL_ERROR "ERROR: allocate_pool() failed\n");
        return record.status();
    }
    stub_cpu_state = record.get();
    record->entry_cpsr = cpsr;
    record->entry_control = control;

    if (auto status = install_table(stub_guid_cpu_state_table, record.get()); failed(status)) {
        stub_print(LEVEL_ERROR "ERROR: install_configuration_table() failed\n");
        return status;
    }

    if (!cpu_has_lpae()) {
        stub_print(LEVEL_ERROR "ERROR: This LPAE kernel is not supported by your CPU\n");
        remove_table(stub_guid_cpu_state_table);
        return EFI_UNSUPPORTED;
    }

    record.release();
    return EFI_SUCCESS;
}

void stub_record_exit_cpu_state()
{
    stub_cpu_state->exit_cpsr = read_cpsr();
    stub_cpu_state->exit_control = read_control(stub_cpu_state->exit_cpsr);
}
