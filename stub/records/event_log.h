#pragma once

#include "uefi/types.h"

constexpr efi::Guid stub_guid_event_log_table = efi::make_guid("b7799cb0-eca2-4943-9667-1fae07b747fa");

/// Installs a copy of the firmware's measurement log, if it keeps one. What is measured later goes to the
/// firmware's final-events table, and the copy says how much of that table it covers already.
void stub_collect_event_log();
