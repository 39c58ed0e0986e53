// A kernel that only tells what it received. The tests read the numbers back from its report.

#include "runtime/address.h"
#include "uefi/system_table.h"

#include <libfdt.h>

#include <span>

// Register values on entry, as five consecutive words: r0 lies at offset 0 and cpsr at offset 16.
// probe_main only receives a reference, so whoever fills the words must agree with this order.
struct Arrival {
    uint32_t r0;
    uint32_t r1;
    uint32_t r2;
    uint32_t pc;
    uint32_t cpsr;
};

extern "C" void probe_write(const char* text);
extern "C" uint32_t probe_read_counter();

namespace {

constexpr uint32_t mode_mask = 0x1f;
constexpr uint32_t mode_svc = 0x13;
constexpr uint32_t mode_hyp = 0x1a;
// This value in r1 makes probe_main take r2 as the address of a device tree.
constexpr uint32_t started_by_uefi = 0xffffffff;

// The register numbers are template parameters because the "i" constraints need compile-time
// constants, and %c prints them without an immediate prefix. The asm is volatile so that a read is
// not dropped or merged with another.
template <int opc1, int crn, int crm, int opc2>
uint32_t read_cp15()
{
    uint32_t value;
    asm volatile("mrc p15, %c1, %0, c%c2, c%c3, %c4"
                 : "=r"(value)
                 : "i"(opc1), "i"(crn), "i"(crm), "i"(opc2));
    return value;
}

// A type of its own, so that a number in report picks the hexadecimal overload of write. At most 8
// digits fit the buffer there.
struct Hex {
    uint32_t value;
    int digits = 8;
};

void write(const char* text)
{
    probe_write(text);
}

void write(Hex number)
{
    // Room for eight digits and the NUL. The digits are filled from the right, lowest nibble
    // first, so Hex{0x1af, 4} gives "01af". Bits above the requested digits are dropped.
    char text[9] = {};
    for (int i = number.digits - 1; i >= 0; --i, number.value >>= 4)
        text[i] = "0123456789abcdef"[number.value & 0xf];
    write(text);
}

void report(auto... pieces)
{
    write("probe: ");
    (write(pieces), ...);
    write("\n");
}

// The shift binds tighter than the mask. For 0x1d3 and bit 7 the result is 1, so `set` is
// returned.
const char* state(uint32_t word, int bit, const char* set = "on", const char* clear = "off")
{
    return word >> bit & 1 ? set : clear;
}

bool has_counter()
{
    // An architecture field of 0xf in the main ID register says that the CPU has the ID registers.
    // Only then does the && read the second one, whose bits 16 to 19 are nonzero if there is a
    // generic timer.
    const bool has_id_registers = (read_cp15<0, 0, 0, 0>() >> 16 & 0xf) == 0xf;
    return has_id_registers && (read_cp15<0, 0, 1, 1>() >> 16 & 0xf) != 0;
}

void report_cpu(const Arrival& arrival)
{
    const uint32_t mode = arrival.cpsr & mode_mask;
    const uint32_t sctlr = read_cp15<0, 1, 0, 0>();
    // In HYP mode a separate control register governs the MMU and the caches. It is read only
    // there, because the access is undefined in SVC mode.
    const uint32_t control = mode == mode_hyp ? read_cp15<4, 1, 0, 0>() : sctlr;

    report("pc=", Hex{arrival.pc}, " r0=", Hex{arrival.r0}, " r1=", Hex{arrival.r1}, " r2=", Hex{arrival.r2});
    report("cpsr=", Hex{arrival.cpsr}, " (",
           mode == mode_hyp   ? "HYP"
           : mode == mode_svc ? "SVC"
                              : "another",
           " mode, IRQ ", state(arrival.cpsr, 7, "masked", "open"), ", FIQ ",
           state(arrival.cpsr, 6, "masked", "open"), ")");
    report("control=", Hex{control}, " (MMU ", state(control, 0), ", data cache ", state(control, 2),
           ", instruction cache ", state(control, 12), ")");
    if (mode == mode_hyp)
        report("hvbar=", Hex{read_cp15<4, 12, 0, 0>()}, " sctlr=", Hex{sctlr});
}

/// One cell of a property, or 0. An address is the second of two cells.
uint32_t cell(const void* tree, int node, const char* name, int index)
{
    // A missing property, or a negative node from a failed path lookup, gives null and so 0. The
    // length is not fetched, so `index` must lie within the property.
    const auto* cells = static_cast<const fdt32_t*>(fdt_getprop(tree, node, name, nullptr));
    return cells ? fdt32_ld(cells + index) : 0;
}

/// Undoes the virtual map, which the firmware has applied to the pointers in its system table.
uint32_t physical_address(const void* tree, int chosen, uint32_t address)
{
    const uint32_t map = cell(tree, chosen, "orvax,uefi-mmap-start", 1);
    const uint32_t size = cell(tree, chosen, "orvax,uefi-mmap-size", 0);
    const uint32_t stride = cell(tree, chosen, "orvax,uefi-mmap-desc-size", 0);

    // The step is the firmware's descriptor size, which may exceed the size of the struct. Without
    // a map, `size` is 0 and the loop does not run.
    for (uint32_t offset = 0; offset < size; offset += stride) {
        const auto& region = *pointer_to<efi::EFI_MEMORY_DESCRIPTOR>(map + offset);
        // Unsigned, so an address below VirtualStart wraps to a huge distance and fails the range
        // test. With VirtualStart 0x40000000, PhysicalStart 0x7f000000 and one page, 0x40000123 is
        // at distance 0x123 and becomes 0x7f000123.
        const uint64_t distance = address - region.VirtualStart;
        if (region.Attribute & efi::EFI_MEMORY_RUNTIME &&
            distance < region.NumberOfPages * efi::EFI_PAGE_SIZE)
            return static_cast<uint32_t>(region.PhysicalStart + distance);
    }
    return address;
}

void report_tables(const void* tree, int chosen)
{
    const auto* system = pointer_to<efi::EFI_SYSTEM_TABLE>(cell(tree, chosen, "orvax,uefi-system-table", 1));
    if (!system)
        return;

    // The pointer to the list may be a virtual one, so it is translated before the loop follows
    // it.
    const uint32_t list = physical_address(tree, chosen, address_of(system->ConfigurationTable));
    report("system_table=", Hex{address_of(system)}, " configuration_tables=", Hex{list});
    for (const auto& entry :
         std::span(pointer_to<efi::EFI_CONFIGURATION_TABLE>(list), system->NumberOfTableEntries)) {
        const efi::Guid& guid = entry.VendorGuid;
        report("table ", Hex{guid.Data1}, "-", Hex{guid.Data2, 4}, "-", Hex{guid.Data3, 4}, "-... at ",
               Hex{address_of(entry.VendorTable)});
    }
}

/// The command register of each PCI-to-PCI bridge on bus 0.
void report_bridges(uint32_t configuration_space)
{
    // Eight functions of 4 KiB each, so device 3 starts at 0x18000. Only function 0 of each device
    // is looked at.
    constexpr uint32_t bytes_per_device = 1 << 15;
    constexpr uint32_t class_pci_bridge = 0x0604;

    for (uint32_t device = 0; device < 32; ++device) {
        const auto* words = pointer_to<volatile uint32_t>(configuration_space + device * bytes_per_device);
        // The upper half of word 2 holds class and subclass: 0x06040001 gives 0x0604. The lower
        // half of word 1 is the command register.
        if (words[2] >> 16 == class_pci_bridge)
            report("bridge_command=", Hex{words[1] & 0xffff});
    }
}

void report_uefi(const void* tree)
{
    const int chosen = fdt_path_offset(tree, "/chosen");
    if (const auto* line = static_cast<const char*>(fdt_getprop(tree, chosen, "bootargs", nullptr)))
        report("command line \"", line, "\"");
    report_tables(tree, chosen);
    // The second cell is the low word of a 64-bit address. It is 0 if the tree has no such node,
    // and then no bus is scanned.
    if (const uint32_t configuration_space = cell(tree, fdt_path_offset(tree, "/pcie"), "reg", 1))
        report_bridges(configuration_space);
}

} // namespace

extern "C" void probe_main(const Arrival& arrival)
{
    // First, because the benchmark counts up to here.
    const uint32_t ticks = has_counter() ? probe_read_counter() : 0;

    report_cpu(arrival);
    if (arrival.r1 == started_by_uefi)
        report_uefi(pointer_to<void>(arrival.r2));
    report("done, ticks=", Hex{ticks});
}
