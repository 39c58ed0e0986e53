// The options that concern the stub. All others on the line are the kernel's.
#pragma once

#include "uefi/types.h"

/// In bytes, without the NUL.
inline constexpr uint32_t longest_command_line = 1023;

extern bool stub_flag_noinitrd;
extern bool stub_flag_novamap; ///< also raised when the firmware cannot take a virtual map
extern bool stub_flag_pci_dma_off;

// Recorded, but no step depends on them: the kernel's place is never random, and files are read whole.
extern bool stub_flag_nokaslr;
extern bool stub_flag_nochunk;
extern bool stub_flag_unused_efi;

bool stub_flag_unused_efi_is_clear();

/// Applies the options of a line, up to a bare "--". It fails only for want of memory for its working copy.
efi::Status stub_scan_options(const char* line);
