// The decompression driver. entry.S calls it once boot_got is adjusted and bss is clear.

#include "boot/halt.h"
#include "boot/heap.h"
#include "boot/xz_unpack.h"
#include "runtime/address.h"

extern "C" const uint8_t boot_payload[], boot_payload_end[];

extern "C" int boot_unpack_payload(uint8_t* destination, uint32_t heap_start, uint32_t heap_end,
                                   [[maybe_unused]] uint32_t machine_type)
{
    boot_heap::heap_start = heap_start;
    boot_heap::heap_end = heap_end;

    boot_output("Uncompressing Orvax...");

    // This includes the size word. The decoder stops in front of it, at the end of the stream.
    const uint32_t payload_size = address_of(boot_payload_end) - address_of(boot_payload);
    if (boot_xz_unpack(boot_payload, payload_size, destination, boot_halt) != 0)
        boot_halt("decompressor returned an error");

    boot_output(" done, booting the kernel.\n");
    return 0;
}
