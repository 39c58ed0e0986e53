/*
 * Runs XZ Embedded once over the whole input and turns its result into a text for the caller's
 * error function. The decoder lives on the boot heap, whose bounds must be set before, and it is
 * given back after the run whatever the result. A null text stands for success all the way
 * through.
 */
#include "boot/xz_unpack.h"

#include "boot/heap.h"
#include "boot/xz/library.h"

namespace {

constexpr int32_t spare_input_size = 4096;
constexpr uint32_t unbounded = 0xffffffff;

xz_ret decode(const uint8_t* input, uint32_t input_size, uint8_t* output)
{
    // The decoder checks the stream's headers with this table, which is all zero until it is
    // filled.
    xz_crc32_init();

    // In single-call mode the output is the dictionary.
    xz_dec* decoder = xz_dec_init(XZ_SINGLE, 0);
    if (!decoder)
        return XZ_MEM_ERROR;

    if (!input)
        input = static_cast<const uint8_t*>(boot_heap_alloc(spare_input_size));

    xz_buf buffers = {
        .in = input, .in_pos = 0, .in_size = input_size, .out = output, .out_pos = 0, .out_size = unbounded};
    // The input is null here only if the heap refused the spare block.
    const xz_ret result = input ? xz_dec_run(decoder, &buffers) : XZ_MEM_ERROR;
    xz_dec_end(decoder);
    return result;
}

} // namespace

// A switch, because an array of texts would hold addresses that nothing adjusts.
const char* boot_xz_result_map(int result)
{
    switch (result) {
    case XZ_STREAM_END:
        return nullptr;
    case XZ_MEM_ERROR:
        return "XZ decompressor ran out of memory";
    case XZ_FORMAT_ERROR:
        return "Input is not in the XZ format (wrong magic bytes)";
    case XZ_OPTIONS_ERROR:
        return "Input was encoded with settings that are not supported by this XZ decoder";
    case XZ_DATA_ERROR:
    case XZ_BUF_ERROR:
        return "XZ-compressed data is corrupt";
    default:
        return "Bug in the XZ decompressor";
    }
}

int boot_xz_unpack(const uint8_t* input, uint32_t input_size, uint8_t* output, void (*error)(const char*))
{
    const char* failure = boot_xz_result_map(decode(input, input_size, output));
    if (!failure)
        return 0;

    // An error function such as boot_halt does not come back. The -1 is for one that does.
    error(failure);
    return -1;
}
