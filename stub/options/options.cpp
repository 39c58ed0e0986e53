#include "stub/options/options.h"

#include "stub/base/console.h"
#include "stub/base/pool.h"
#include "stub/options/syntax.h"
#include "stub/options/video.h"

#include <string.h>

using namespace efi;

bool stub_flag_nokaslr = true;
bool stub_flag_unused_efi = false;
bool stub_flag_noinitrd = false;
bool stub_flag_nochunk = false;
bool stub_flag_novamap = false;
bool stub_flag_pci_dma_off = false;

namespace {

bool equal(const char* left, const char* right)
{
    return strcmp(left, right) == 0;
}

void apply_efi_list(const char* list)
{
    stub_flag_nochunk = stub_opt_list_has(list, "nochunk");
    stub_flag_novamap |= stub_opt_list_has(list, "novamap");
    stub_flag_unused_efi = false;

    if (stub_opt_list_has(list, "disable_early_pci_dma"))
        stub_flag_pci_dma_off = true;
    if (stub_opt_list_has(list, "no_disable_early_pci_dma"))
        stub_flag_pci_dma_off = false;
    if (stub_opt_list_has(list, "debug"))
        stub_log_threshold = threshold_debug;
}

void apply_option(const char* name, const char* value)
{
    if (equal(name, "nokaslr"))
        stub_flag_nokaslr = true;
    else if (equal(name, "quiet"))
        stub_log_threshold = threshold_quiet;
    else if (equal(name, "noinitrd"))
        stub_flag_noinitrd = true;
    else if (equal(name, "efi") && value)
        apply_efi_list(value);
    else if (equal(name, "video") && value && skip_prefix(value, "efifb:"))
        stub_parse_video_option(value);
}

} // namespace

bool stub_flag_unused_efi_is_clear()
{
    return !stub_flag_unused_efi;
}

Status stub_scan_options(const char* line)
{
    if (!line)
        return EFI_SUCCESS;

    // The tokeniser writes into its text, and the kernel must get the line unharmed.
    const size_t length = strnlen(line, longest_command_line);
    const auto copy = Pool<char>::allocate(EfiLoaderData, length + 1);
    if (!copy)
        return copy.status();
    memcpy(copy.get(), line, length);
    copy.get()[length] = '\0';

    for (char* next = stub_skip_blanks(copy.get()); *next != '\0';) {
        const char* name;
        const char* value;
        next = stub_opt_next_token(next, name, value);
        if (equal(name, "--") && !value)
            break;
        apply_option(name, value);
    }
    return EFI_SUCCESS;
}
