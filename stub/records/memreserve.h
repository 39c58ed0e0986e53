#pragma once

#include "uefi/types.h"

constexpr efi::Guid stub_guid_memreserve_table = efi::make_guid("888eb0c6-8ede-4ff5-a8f0-9aee5cb977c2");

/// Installs the empty head of the kernel's list of reserved memory: the kernel cannot add a configuration
/// table itself. A failure is only reported.
void install_memreserve_table();
