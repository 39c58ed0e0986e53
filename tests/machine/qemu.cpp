/*
 * Puts together a QEMU command line around the RAM file that the test maps too, runs it, and keeps
 * the console text, in which reported looks up values. A run with a Jump first writes the entry
 * address, registers and PSR into a copy of the loader. On the bare board that copy goes into RAM
 * at address 0; other boards get it as their BIOS.
 */
#include "tests/machine/qemu.h"

#include "tests/probe/loader.h"

Qemu::Qemu(const std::string& board, const std::string& cpu, uint64_t ram_size)
    : ram(board == "none" ? 0 : virt_ram, ram_size), bare_(board == "none")
{
    const std::string size = std::to_string(ram_size >> 20) + "M";
    add({"qemu-system-arm", "-M", board + ",memory-backend=ram", "-cpu", cpu, "-m", size});
    add({"-object", "memory-backend-file,id=ram,share=on,size=" + size + ",mem-path=" + ram.path().string()});
    add({"-semihosting", "-display", "none", "-monitor", "none", "-serial", "stdio", "-nic", "none",
         "-no-reboot"});
}

void Qemu::add(const Command& arguments)
{
    command_.insert(command_.end(), arguments.begin(), arguments.end());
}

void Qemu::run(const Jump& jump)
{
    Bytes loader = test_program("loader");
    for (auto [offset, value] : {std::pair{LOADER_ENTRY, jump.entry},
                                 {LOADER_R0, jump.r0},
                                 {LOADER_R1, jump.r1},
                                 {LOADER_R2, jump.r2},
                                 {LOADER_PSR, jump.psr}})
        loader.replace(offset, 4, le(value));

    if (bare_)
        ram.write(0, loader);
    else
        add({"-bios", scratch_file(loader)});
    run();
}

void Qemu::run(const std::vector<Exchange>& dialogue)
{
    console = output_of(command_, dialogue);
}

uint32_t Qemu::reported(const std::string& name) const
{
    const std::string key = " " + name + "=";
    // The search starts at the probe's own line, past any earlier output, and the space in the key
    // keeps a name from matching the end of a longer one. Without that line both searches give
    // npos, and this throws.
    const size_t position = console.find(key, console.find("probe:"));
    if (position == console.npos)
        throw std::runtime_error("the probe did not report " + name + ":\n" + console);
    return std::stoul(console.substr(position + key.size(), 8), nullptr, 16);
}
