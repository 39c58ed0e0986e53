#pragma once

#include "uefi/types.h"

/// The state in which the firmware ran the stub. "Control" is HSCTLR in HYP mode, and SCTLR in any other.
struct stub_cpu_state_table {
    uint32_t entry_cpsr;
    uint32_t entry_control;
    uint32_t exit_cpsr;
    uint32_t exit_control;
};
static_assert(sizeof(stub_cpu_state_table) == 16);

extern efi::Guid stub_guid_cpu_state_table;
extern stub_cpu_state_table* stub_cpu_state;

/// Installs the table, or refuses a CPU without LPAE. A failure leaves nothing behind.
efi::Status stub_record_entry_cpu_state();

/// Completes the table. It calls no firmware, so it works when boot services are gone.
void stub_record_exit_cpu_state();
