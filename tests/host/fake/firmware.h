// A firmware for the host tests, as strict as a real one. A wrong free, or a boot service after the exit,
// fails the running test.
#pragma once

#include "tests/host/fake/arena.h"
#include "tests/support/guids.h"
#include "uefi/loaded_image.h"

#include <gmock/gmock.h>

#include <deque>
#include <map>
#include <optional>

using namespace efi;
using namespace std::string_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

using Names = std::vector<std::string>;

namespace efi {
inline void PrintTo(Status status, std::ostream* out)
{
    *out << "0x" << hex(static_cast<uint32_t>(status));
}
} // namespace efi

Bytes guid_bytes(const Guid* guid);

/// Answers as many services do: says how much room `contents` needs, and copies it if it fits.
Status answer(const Bytes& contents, UINTN* size, void* buffer);

/// The console's text for one message that has a level.
inline std::string line(const std::string& text)
{
    return "EFI stub: " + text + "\n";
}

/// There is one at a time. Making it also gives the stub's variables their initial values.
class Firmware {
public:
    static constexpr uint32_t descriptor_size = 48;

    Firmware();
    ~Firmware();

    static Firmware& current();

    // What the machine is like

    struct Region {
        uint32_t type;
        uint64_t start;
        uint64_t pages;
        uint64_t attribute = 0;
    };
    std::vector<Region> regions;

    struct Variable {
        Bytes value;
        uint32_t attributes = 0;
    };
    std::map<std::pair<std::u16string, Bytes>, Variable> variables;

    struct {
        uint32_t cpsr = 0x1d3;
        uint32_t sctlr = 0xc5187d;
        uint32_t hsctlr = 0x1005;
        uint32_t id_mmfr0 = 0x10201105;
    } cpu;

    bool key_waiting = false;

    void set_options(std::u16string_view options);
    void set_variable(const std::u16string& name, const char* vendor, const Bytes& value,
                      uint32_t attributes = 0);

    /// Lists a copy of `contents` as a configuration table, and returns the copy. It is a pool block.
    char* add_table(const char* guid, const Bytes& contents);

    /// LocateDevicePath finds the handle for a path that begins with `path`.
    Handle add_handle(const Bytes& path = "");
    void add_protocol(Handle handle, const char* guid, void* interface);

    // What goes wrong

    /// Makes the nth call of this name from now on fail, or every call for an nth of 0.
    void fail(const std::string& name, Status status = EFI_DEVICE_ERROR, int nth = 1);

    /// Makes the call at this place in `calls` fail.
    std::optional<size_t> failing_call;

    /// Runs when ExitBootServices is called, before it compares the map keys.
    std::function<void()> before_exit = [] {};
    void change_map() { ++map_key_; }

    // What the stub did

    struct Handover {
        uint32_t kernel;
        const void* tree;
        uint32_t tree_size;
    };

    /// Calls the stub's entry point. EFI_SUCCESS means that it went on to the second entry.
    Status boot();
    std::optional<Handover> handover;

    Names calls;
    std::vector<std::u16string> writes;
    std::vector<Handle> disconnected;
    uint64_t highest_address_asked = 0;
    uint64_t timer_ticks = 0;
    uint32_t stalled_microseconds = 0;
    std::optional<Bytes> virtual_map;

    /// The console's text since the last call, without carriage returns.
    std::string take_console();

    /// The calls from the first of this name on, without those that write to the console.
    Names calls_from(const std::string& first) const;
    int count(const std::string& name) const;

    struct Block {
        EFI_MEMORY_TYPE type;
        Bytes contents;
    };

    char* table(const char* guid) const;

    /// The pool block that is installed under this GUID. Throws if there is none.
    Block table_block(const char* guid) const;

    /// The contents of each pool block at the moment it was freed.
    std::vector<Bytes> freed;

    /// The sizes of the pool blocks that are allocated and no table.
    std::vector<size_t> loose_blocks() const;

    /// The allocated pages: their start and their size in bytes.
    std::map<uint64_t, uint64_t> pages;

    bool holds_nothing_loose() const { return loose_blocks().empty() && pages.empty(); }

    // For the devices, and for tests that go below the entry point

    /// Notes a boot service or a protocol call, and returns the failure that it is to have, if any.
    Status enter(const std::string& name);

    void* allocate(EFI_MEMORY_TYPE type, size_t size);

    /// Files and events. All must be closed by the end of a test.
    int open_objects = 0;

    Arena arena;
    EFI_SYSTEM_TABLE& system;
    EFI_LOADED_IMAGE_PROTOCOL image = {};

private:
    struct Device {
        Bytes path;
        std::map<Bytes, void*> protocols;
    };

    struct Fault {
        std::string name;
        Status status;
        int countdown;
    };

    Status enter_runtime(const std::string& name);
    void connect_memory_services();
    void connect_protocol_services();
    void connect_console_and_events();
    void connect_runtime_services();

    std::vector<Region> memory_map() const;
    std::optional<uint64_t> find_pages(EFI_ALLOCATE_TYPE type, uint64_t size, uint64_t wanted) const;
    void free_pages(uint64_t start, uint64_t size);
    void free_pool(void* block);
    void set_table(const Bytes& guid, void* table);
    bool is_table(const void* block) const;

    EFI_BOOT_SERVICES boot_services_ = {};
    EFI_RUNTIME_SERVICES runtime_services_ = {};
    EFI_SIMPLE_TEXT_INPUT_PROTOCOL keyboard_ = {};
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL screen_ = {};

    std::vector<EFI_CONFIGURATION_TABLE> tables_;
    std::deque<Device> devices_;
    std::map<void*, std::pair<EFI_MEMORY_TYPE, size_t>> pool_;
    std::vector<Fault> faults_;
    Handle image_handle_;
    uint32_t map_key_ = 1;
    bool exited_ = false;
};
