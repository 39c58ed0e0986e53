/*
 * Builds an image with the project's own tool, takes its symbol addresses from nm, and provides
 * RAM that a test can fill before a run and inspect after it. The RAM is a file mapped as shared,
 * so what another process writes through the same file shows up here. Loading an image first
 * covers its whole extent, up to the end of the heap, with dirt. The stack and heap measurements
 * depend on that, since they search for the first word that is no longer dirt.
 */
#include "tests/machine/image.h"

#include "runtime/address.h"
#include "tests/support/process.h"

#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/mman.h>
#include <unistd.h>

Bytes test_program(const std::string& name)
{
    return read_file(arm_folder / "tests/probe" / (name + ".bin"));
}

Bytes probe_kernel(const Bytes& tail)
{
    // Code in the tail has to stay aligned, or it would compress worse than in a real kernel.
    Bytes probe = test_program("probe");
    probe.resize(round_up(probe.size(), 16));
    return probe + tail;
}

Image::Image(Bytes kernel_bytes, const std::string& bss_size)
    : kernel(std::move(kernel_bytes)), path(scratch_folder() / "orvax.efi")
{
    output_of({source_folder / "image/make-image", arm_folder, scratch_file(kernel), path, bss_size});
    file = read_file(path);

    // Each line has a name, a kind, an address and perhaps a size.
    std::istringstream lines(output_of({"arm-none-eabi-nm", "--portability", path.string() + ".elf"}));
    for (std::string line; getline(lines, line);) {
        std::string name, kind;
        std::istringstream fields(line);
        fields >> name >> kind;
        // A line without a size leaves 0 in sizes, because the map creates the entry before the
        // read fails.
        fields >> std::hex >> symbols[name] >> sizes[name];
    }
}

uint32_t Image::operator[](const std::string& symbol) const
{
    if (!symbols.contains(symbol))
        throw std::runtime_error("the image has no symbol " + symbol);
    return symbols.at(symbol);
}

Ram::Ram(uint32_t base, uint64_t size) : base_(base), size_(size), path_(scratch_file(""))
{
    // The file needs its full size before it is used through the mapping, since access to pages
    // past its end raises SIGBUS.
    std::filesystem::resize_file(path_, size);
    const int file = open(path_.c_str(), O_RDWR);
    bytes_ = static_cast<char*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0));
    close(file);
    if (bytes_ == MAP_FAILED)
        throw std::runtime_error("cannot map " + path_.string());
}

Ram::~Ram()
{
    munmap(bytes_, size_);
    std::filesystem::remove(path_);
}

char* Ram::at(uint64_t address, uint64_t size) const
{
    // The first test keeps the subtraction from wrapping below zero. A range may end exactly at
    // the end of RAM, and the 64-bit sums hold even when that is 4 GiB.
    if (address < base_ || address - base_ + size > size_)
        throw std::runtime_error("there is no RAM at 0x" + hex(address));
    return bytes_ + (address - base_);
}

uint32_t Ram::word(uint64_t address) const
{
    uint32_t value;
    memcpy(&value, at(address, sizeof value), sizeof value);
    return value;
}

bool Ram::holds(uint64_t address, const Bytes& bytes) const
{
    return std::string_view(at(address, bytes.size()), bytes.size()) == bytes;
}

void Ram::write(uint64_t address, const Bytes& bytes)
{
    bytes.copy(at(address, bytes.size()), bytes.size());
}

void Ram::soil(uint64_t address, uint64_t size)
{
    std::fill_n(reinterpret_cast<uint32_t*>(at(address, size)), size / sizeof dirt, dirt);
}

void Ram::load(const Image& image, uint32_t address)
{
    soil(address, image["boot_heap_end"]);
    write(address, image.file);
}

uint32_t Ram::stack_used(const Image& image, uint32_t address) const
{
    // The last step of the bss clear may reach this far into the stack.
    constexpr uint32_t clear_overrun = 12;

    const uint32_t top = address + image["boot_stack_top"];
    uint32_t lowest = address + image["boot_bss_end"] + clear_overrun;
    // The stack grows down, so the search goes up from the bss and the first changed word is the
    // deepest use. An untouched stack gives 0.
    while (lowest < top && word(lowest) == dirt)
        lowest += 4;
    return top - lowest;
}

uint32_t Ram::heap_used(const Image& image, uint32_t address) const
{
    const uint32_t start = address + image["boot_stack_top"];
    uint32_t end = address + image["boot_heap_end"];
    // The heap is searched from its end downwards, so dirt between two used parts still counts as
    // used.
    while (end > start && word(end - 4) == dirt)
        end -= 4;
    return end - start;
}
