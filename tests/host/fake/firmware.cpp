/*
 * Gives the stub a complete UEFI system table whose services run inside the test process. The
 * constructor fills the tables with captureless lambdas, which reach the one live object through a
 * file-level pointer. Services note their names in `calls` through enter() or enter_runtime(), and
 * those also hand out the failures that a test has ordered. Pool blocks, pages, tables and
 * disconnections all change the map key, so an exit succeeds only with a key from a GetMemoryMap
 * made after the last change. boot() runs the stub's entry point, and boot_from_uefi() jumps back
 * into it in place of starting a kernel.
 */
#include "tests/host/fake/firmware.h"

#include "boot/from_uefi.h"
#include "stub/base/console.h"
#include "stub/base/cpu_registers.h"
#include "stub/base/system_table.h"
#include "stub/entry.h"
#include "stub/options/files.h"
#include "stub/options/options.h"
#include "stub/options/video.h"

#include <csetjmp>
#include <cstring>

namespace {

constexpr uint32_t runtime_code = 5;
constexpr uint32_t runtime_data = 6;
constexpr uint32_t boot_data = 4;

// The service tables hold plain function pointers, so their lambdas can capture nothing and find
// the object here.
Firmware* the_firmware;
// Filled by boot(), and usable only while that call is still on the stack. boot_from_uefi() must
// therefore be reached from beneath boot().
std::jmp_buf second_entry;

Firmware& self()
{
    return *the_firmware;
}

// Puts the stub's globals back to what they were at the first call, so that no test sees the
// options of the one before.
void reset_stub_variables()
{
    auto variables =
        std::tie(stub_path_converter, stub_video_request, stub_log_threshold, stub_flag_nokaslr,
                 stub_flag_noinitrd, stub_flag_nochunk, stub_flag_novamap, stub_flag_pci_dma_off);
    // Initialized once, by the first Firmware of the process. The lambda takes its arguments by
    // value, which makes this a tuple of copies. A copy of `variables` itself would hold
    // references and restore nothing.
    static const auto initial = std::apply([](auto... values) { return std::tuple(values...); }, variables);
    variables = initial;
}

} // namespace

// What the stub takes from the CPU and from boot/

uint32_t read_cpsr()
{
    return self().cpu.cpsr;
}

uint32_t read_sctlr()
{
    return self().cpu.sctlr;
}

uint32_t read_hsctlr()
{
    // The low five bits of CPSR are the processor mode. The default 0x1d3 gives 0x13, so a test
    // that lets the stub read HSCTLR must first set a value such as 0x1da, which gives 0x1a.
    EXPECT_EQ(self().cpu.cpsr & 0x1f, 0x1a) << "HSCTLR is undefined outside HYP mode";
    return self().cpu.hsctlr;
}

uint32_t read_id_mmfr0()
{
    return self().cpu.id_mmfr0;
}

void boot_from_uefi(uint32_t kernel_address, uint32_t device_tree, uint32_t tree_size)
{
    // Stored before the jump, since longjmp does not return. boot() then reports success, and the
    // test reads the arguments from `handover`.
    self().handover = {kernel_address, pointer_to<void>(device_tree), tree_size};
    std::longjmp(second_entry, 1);
}

// The raw bytes can be compared and can serve as map keys, so Guid itself needs no ordering.
Bytes guid_bytes(const Guid* guid)
{
    return {reinterpret_cast<const char*>(guid), sizeof *guid};
}

Status answer(const Bytes& contents, UINTN* size, void* buffer)
{
    // `*size` is the room on entry and the need on return, so the comparison comes before the
    // overwrite. With 200 bytes of contents and room for 100, the caller gets 200 and
    // EFI_BUFFER_TOO_SMALL, and its buffer is untouched.
    const bool fits = contents.size() <= *size;
    *size = static_cast<UINTN>(contents.size());
    if (!fits)
        return EFI_BUFFER_TOO_SMALL;
    contents.copy(static_cast<char*>(buffer), contents.size());
    return EFI_SUCCESS;
}

// The system table lies in arena memory. This works because the header declares `arena` before
// `system`, and members are initialized in that order.
Firmware::Firmware() : system(*new (arena.take(sizeof(EFI_SYSTEM_TABLE))) EFI_SYSTEM_TABLE{})
{
    the_firmware = this;
    reset_stub_variables();
    stub_system_table = &system;

    // The first two regions divide the arena at blocks_end. Only the part above it is conventional
    // memory, which is what find_pages() can hand out. The last region is 512 pages, or 2 MiB,
    // from 0x50200000 up to 0x50400000.
    regions = {{boot_data, Arena::start, (Arena::blocks_end - Arena::start) / EFI_PAGE_SIZE},
               {EfiConventionalMemory, Arena::blocks_end, (Arena::end - Arena::blocks_end) / EFI_PAGE_SIZE},
               {runtime_code, 0x50001000, 3, EFI_MEMORY_RUNTIME},
               {runtime_data, 0x50200000, 512, EFI_MEMORY_RUNTIME}};

    system.Hdr.Signature = read_le("IBI SYST", 0, 8);
    system.ConIn = &keyboard_;
    system.ConOut = &screen_;
    system.BootServices = &boot_services_;
    system.RuntimeServices = &runtime_services_;
    connect_memory_services();
    connect_protocol_services();
    connect_console_and_events();
    connect_runtime_services();

    // The image and the device that it came from are separate handles. Both have an empty path, so
    // LocateDevicePath never finds them.
    image_handle_ = add_handle();
    add_protocol(image_handle_, guid::loaded_image, &image);
    image.DeviceHandle = add_handle();
}

Firmware::~Firmware()
{
    EXPECT_EQ(open_objects, 0) << "a file or an event was left open";
}

Firmware& Firmware::current()
{
    return self();
}

Status Firmware::boot()
{
    // The constructor sets this for tests that call the stub below its entry point. Here it is
    // cleared, so that the entry point has to take the table from its own argument.
    stub_system_table = nullptr;
    // setjmp returns 0 at first, and the stub runs. The longjmp in boot_from_uefi() makes it
    // return a second time, with 1. An ordinary return from the entry point thus means failure,
    // which the end of this function checks.
    if (setjmp(second_entry) != 0) {
        EXPECT_TRUE(exited_) << "the kernel was started with boot services running";
        return EFI_SUCCESS;
    }

    const Status status = stub_image_entry(image_handle_, &system);
    EXPECT_NE(status, EFI_SUCCESS) << "the stub returned, and called that a success";
    return status;
}

void Firmware::set_options(std::u16string_view options)
{
    const Bytes bytes = utf16_bytes(options);
    // The copy in the arena outlives `bytes`. The size beside it counts bytes, not characters.
    image.LoadOptions = reinterpret_cast<char16_t*>(arena.place(bytes));
    image.LoadOptionsSize = static_cast<uint32_t>(bytes.size());
}

void Firmware::set_variable(const std::u16string& name, const char* vendor, const Bytes& value,
                            uint32_t attributes)
{
    variables[{name, guid_bytes(vendor)}] = {value, attributes};
}

// Calls and faults

void Firmware::fail(const std::string& name, Status status, int nth)
{
    // A countdown of -1 never runs out. With an nth of 2, the next call of this name lowers the
    // countdown to 1 and the one after it to 0, which fails. At 0 the fault stays in the list but
    // does nothing more.
    faults_.push_back({name, status, nth == 0 ? -1 : nth});
}

Status Firmware::enter_runtime(const std::string& name)
{
    // Compared before the name is added, so `failing_call` is an index into `calls`, and 0 means
    // the very first call.
    Status status = failing_call == calls.size() ? EFI_DEVICE_ERROR : EFI_SUCCESS;
    calls.push_back(name);
    // Every fault of this name counts the call, even if another one has already set the status.
    // Where several apply, the last one added decides.
    for (Fault& fault : faults_) {
        if (fault.name == name && (fault.countdown < 0 || (fault.countdown > 0 && --fault.countdown == 0)))
            status = fault.status;
    }
    return status;
}

Status Firmware::enter(const std::string& name)
{
    // The expectation fails the test but does not stop the call, which goes on to do its work.
    // Runtime services go straight to enter_runtime(), since they may be used after the exit.
    EXPECT_FALSE(exited_) << name << " was called after the exit from boot services";
    return enter_runtime(name);
}

// Empty if the name was never called. "OutputString" may itself be the starting point: the result
// is then what was called after the first console write, without the writes.
Names Firmware::calls_from(const std::string& first) const
{
    Names names(std::ranges::find(calls, first), calls.end());
    std::erase(names, "OutputString");
    return names;
}

int Firmware::count(const std::string& name) const
{
    return static_cast<int>(std::ranges::count(calls, name));
}

// Memory. A call that gives something back does so even when it is told to fail, since the stub could do
// nothing about it.

void* Firmware::allocate(EFI_MEMORY_TYPE type, size_t size)
{
    void* const block = arena.take(size);
    // When the arena has no room, nothing is recorded and the caller gets null. The map key
    // changes all the same.
    if (block)
        pool_[block] = {type, size};
    change_map();
    return block;
}

void Firmware::free_pool(void* block)
{
    // A failed assertion leaves this function before anything is released. An installed table has
    // to be removed from the configuration tables before its block can be freed.
    ASSERT_TRUE(pool_.contains(block)) << "FreePool of " << block << ", which is not allocated";
    ASSERT_FALSE(is_table(block)) << "FreePool of a table that is still installed";

    const size_t size = pool_.extract(block).mapped().second;
    // The contents are copied while the block is still open, so that tests can see what was left
    // in it.
    freed.push_back(bytes_at(address_of(block), size));
    Arena::close(address_of(block), size);
    change_map();
}

std::vector<size_t> Firmware::loose_blocks() const
{
    std::vector<size_t> sizes;
    for (const auto& [block, kind] : pool_) {
        if (!is_table(block))
            sizes.push_back(kind.second);
    }
    return sizes;
}

// Cuts each region at the allocated pages inside it. A free region from 0x1000 to 0x5000 with one
// page allocated at 0x2000 becomes free 0x1000 to 0x2000, loader data 0x2000 to 0x3000 and free
// 0x3000 to 0x5000. It relies on `pages` being sorted by start, as `next` moves only upwards.
std::vector<Firmware::Region> Firmware::memory_map() const
{
    std::vector<Region> map;
    for (const Region& region : regions) {
        const uint64_t region_end = region.start + region.pages * EFI_PAGE_SIZE;
        uint64_t next = region.start;
        const auto add_up_to = [&](uint64_t end, uint32_t type) {
            // Pieces of no length are left out, as between two adjacent allocations or at the edge
            // of a region.
            if (end > next)
                map.push_back({type, next, (end - next) / EFI_PAGE_SIZE, region.attribute});
            next = end;
        };

        for (const auto& [start, size] : pages) {
            if (start >= region.start && start < region_end) {
                add_up_to(start, region.type);
                add_up_to(start + size, EfiLoaderData);
            }
        }
        add_up_to(region_end, region.type);
    }
    return map;
}

// For AllocateAddress `wanted` is the start itself. Otherwise it is the last address that may be
// used: 0x43ffffff gives a ceiling of 0x44000000, and two pages then start at 0x43ffe000 if the
// memory there is free.
std::optional<uint64_t> Firmware::find_pages(EFI_ALLOCATE_TYPE type, uint64_t size, uint64_t wanted) const
{
    // Where the choice is ours, it falls on the highest memory that is really there.
    const uint64_t ceiling = round_down(std::min<uint64_t>(wanted + 1, Arena::end), EFI_PAGE_SIZE);

    std::optional<uint64_t> found;
    for (const Region& region : memory_map()) {
        const uint64_t end = region.start + region.pages * EFI_PAGE_SIZE;
        // Taking the maximum with `size` before subtracting stops at 0 where the difference would
        // wrap. The test below rejects a start that lies under the region, and a range that does
        // not fit into one free piece.
        const uint64_t start =
            type == AllocateAddress ? wanted : std::max(std::min(end, ceiling), size) - size;
        if (region.type == EfiConventionalMemory && start >= region.start && start + size <= end)
            found = std::max(found.value_or(0), start);
    }
    return found;
}

void Firmware::free_pages(uint64_t start, uint64_t size)
{
    // The range must lie within a single allocation. One that spans two neighbours is refused,
    // even if all of it is allocated.
    const auto owner = std::ranges::find_if(pages, [&](const auto& range) {
        return start >= range.first && start + size <= range.first + range.second;
    });
    ASSERT_TRUE(size != 0 && start % EFI_PAGE_SIZE == 0 && owner != pages.end())
        << "FreePages of 0x" << hex(size) << " bytes at 0x" << hex(start) << ", which are not allocated";

    // Copied before the erase, which invalidates `owner`. Part of an allocation may be freed: of
    // 0x4000 bytes at 0x10000, freeing 0x1000 at 0x11000 leaves 0x1000 at 0x10000 and 0x2000 at
    // 0x12000.
    const auto [first, total] = *owner;
    pages.erase(owner);
    if (start > first)
        pages[first] = start - first;
    if (start + size < first + total)
        pages[start + size] = first + total - (start + size);
    Arena::close(start, size);
    change_map();
}

void Firmware::connect_memory_services()
{
    boot_services_.AllocatePool = [](EFI_MEMORY_TYPE type, UINTN size, void** block) {
        if (auto fault = self().enter("AllocatePool"); failed(fault))
            return fault;
        *block = self().allocate(type, size);
        return *block ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
    };
    boot_services_.FreePool = [](void* block) {
        self().free_pool(block);
        return self().enter("FreePool");
    };

    boot_services_.AllocatePages = [](EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memory_type, UINTN count,
                                      PhysicalAddress* address) {
        EXPECT_EQ(memory_type, EfiLoaderData);
        // Noted before any fault or shortage, so a refused request shows too. Each request
        // replaces the last, whichever is higher.
        if (type == AllocateMaxAddress)
            self().highest_address_asked = *address;
        if (auto fault = self().enter("AllocatePages"); failed(fault))
            return fault;

        // Widened before the multiplication. In 32 bits, 0x100000 pages would come to 0 bytes, not
        // 4 GiB.
        const uint64_t size = uint64_t{count} * EFI_PAGE_SIZE;
        const auto start = self().find_pages(type, size, *address);
        // The two codes must stay distinct, because the stub tries a higher limit only when it is
        // told that there is no room.
        if (!start)
            return type == AllocateAddress ? EFI_NOT_FOUND : EFI_OUT_OF_RESOURCES;
        self().pages[*address = *start] = size;
        Arena::open(*start, size);
        self().change_map();
        return EFI_SUCCESS;
    };
    boot_services_.FreePages = [](PhysicalAddress start, UINTN count) {
        self().free_pages(start, uint64_t{count} * EFI_PAGE_SIZE);
        return self().enter("FreePages");
    };

    boot_services_.GetMemoryMap = [](UINTN* size, void* buffer, UINTN* key, UINTN* stride,
                                     uint32_t* version) {
        if (auto fault = self().enter("GetMemoryMap"); failed(fault))
            return fault;

        // A descriptor is five fields of 8 bytes and 8 bytes of padding, 48 in all, which must
        // equal descriptor_size. The padding makes it longer than the fields need, so a reader has
        // to step by the stride it is given.
        Bytes map;
        for (const Region& region : self().memory_map())
            map += le(region.type, 8) + le(region.start, 8) + le(0, 8) + le(region.pages, 8) +
                   le(region.attribute, 8) + "padding!";
        *key = self().map_key_;
        *stride = descriptor_size;
        *version = 1;
        return answer(map, size, buffer);
    };

    boot_services_.ExitBootServices = [](Handle handle, UINTN key) {
        EXPECT_EQ(handle, self().image_handle_);
        if (auto fault = self().enter("ExitBootServices"); failed(fault))
            return fault;
        // The hook may change the map, which makes the caller's key stale. The exit is then
        // refused, boot services stay usable, and the stub has to fetch a new map and try again.
        // An ordered failure comes before the hook runs.
        self().before_exit();
        self().exited_ = key == self().map_key_;
        return self().exited_ ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
    };
}

// Tables and protocols

void Firmware::set_table(const Bytes& guid, void* table)
{
    // Keeps at most one entry for each GUID, and with a null table only removes. The old table's
    // block is not freed, so it counts as loose until someone frees it.
    std::erase_if(tables_, [&](const auto& entry) { return guid_bytes(&entry.VendorGuid) == guid; });
    if (table)
        memcpy(&tables_.emplace_back(Guid{}, table).VendorGuid, guid.data(), sizeof(Guid));

    // The vector may have moved its storage, so the stub's view of it is renewed after each
    // change.
    system.ConfigurationTable = tables_.data();
    system.NumberOfTableEntries = static_cast<UINTN>(tables_.size());
    change_map();
}

char* Firmware::add_table(const char* guid, const Bytes& contents)
{
    // Goes round the boot services, so nothing appears in `calls` and no ordered fault applies.
    auto* const table = static_cast<char*>(allocate(EfiACPIReclaimMemory, contents.size()));
    contents.copy(table, contents.size());
    set_table(guid_bytes(guid), table);
    return table;
}

bool Firmware::is_table(const void* block) const
{
    return std::ranges::count(tables_, block, &EFI_CONFIGURATION_TABLE::VendorTable) != 0;
}

char* Firmware::table(const char* guid) const
{
    for (const EFI_CONFIGURATION_TABLE& entry : tables_) {
        if (guid_bytes(&entry.VendorGuid) == guid_bytes(guid))
            return static_cast<char*>(entry.VendorTable);
    }
    return nullptr;
}

Firmware::Block Firmware::table_block(const char* guid) const
{
    if (!table(guid))
        throw std::runtime_error("there is no table "s + guid);
    // The type and size come from the pool's records, so `at` also throws for a table that is no
    // pool block.
    const auto [type, size] = pool_.at(table(guid));
    return {type, Bytes(table(guid), size)};
}

Handle Firmware::add_handle(const Bytes& path)
{
    // A handle is the address of its Device. A deque keeps its elements in place as it grows at
    // the end, where a vector would leave old handles dangling.
    return reinterpret_cast<Handle>(&devices_.emplace_back(path));
}

void Firmware::add_protocol(Handle handle, const char* guid, void* interface)
{
    reinterpret_cast<Device*>(handle)->protocols[guid_bytes(guid)] = interface;
}

void Firmware::connect_protocol_services()
{
    // Static, so that the lambdas below can use it without a capture. Devices come in the order in
    // which they were added, and LocateProtocol takes the first.
    static const auto offering = [](const Guid* protocol) {
        std::vector<Device*> found;
        for (Device& device : self().devices_) {
            if (device.protocols.contains(guid_bytes(protocol)))
                found.push_back(&device);
        }
        return found;
    };

    boot_services_.InstallConfigurationTable = [](const Guid* guid, void* table) {
        // Installing and removing go by different names, so that a test can make one fail without
        // the other.
        const Status fault = self().enter(table ? "InstallTable" : "RemoveTable");
        if (!table || !failed(fault))
            self().set_table(guid_bytes(guid), table);
        return fault;
    };

    boot_services_.HandleProtocol = [](Handle handle, const Guid* protocol, void** interface) {
        if (auto fault = self().enter("HandleProtocol"); failed(fault))
            return fault;
        const auto& protocols = reinterpret_cast<Device*>(handle)->protocols;
        if (!protocols.contains(guid_bytes(protocol)))
            return EFI_UNSUPPORTED;
        *interface = protocols.at(guid_bytes(protocol));
        return EFI_SUCCESS;
    };

    boot_services_.LocateProtocol = [](const Guid* protocol, void*, void** interface) {
        if (auto fault = self().enter("LocateProtocol"); failed(fault))
            return fault;
        const auto devices = offering(protocol);
        if (devices.empty())
            return EFI_NOT_FOUND;
        *interface = devices[0]->protocols.at(guid_bytes(protocol));
        return EFI_SUCCESS;
    };

    boot_services_.LocateHandle = [](EFI_LOCATE_SEARCH_TYPE, const Guid* protocol, void*, UINTN* size,
                                     Handle* list) {
        if (auto fault = self().enter("LocateHandle"); failed(fault))
            return fault;
        // The search type is ignored: the search is by protocol in any case. Sizes are in bytes,
        // and no match is EFI_NOT_FOUND, not an empty list.
        Bytes handles;
        for (Device* device : offering(protocol))
            handles += le(reinterpret_cast<uintptr_t>(device), sizeof(Handle));
        return handles.empty() ? EFI_NOT_FOUND : answer(handles, size, list);
    };

    boot_services_.LocateDevicePath = [](const Guid* protocol, const EFI_DEVICE_PATH_PROTOCOL** path,
                                         Handle* handle) {
        if (auto fault = self().enter("LocateDevicePath"); failed(fault))
            return fault;
        const auto* const nodes = reinterpret_cast<const char*>(*path);
        // The first device whose whole path begins the given one wins, not the longest match. On
        // success the caller's path is moved past that prefix, to the nodes that name the file. An
        // empty path would match anything, so it is skipped.
        for (Device* device : offering(protocol)) {
            const Bytes& prefix = device->path;
            if (!prefix.empty() && std::mismatch(prefix.begin(), prefix.end(), nodes).first == prefix.end()) {
                *path = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(nodes + prefix.size());
                *handle = reinterpret_cast<Handle>(device);
                return EFI_SUCCESS;
            }
        }
        return EFI_NOT_FOUND;
    };

    boot_services_.DisconnectController = [](Handle controller, Handle, Handle) {
        self().disconnected.push_back(controller);
        self().change_map();
        return self().enter("DisconnectController");
    };
}

// The console

std::string Firmware::take_console()
{
    std::string text;
    // The exchange empties `writes`, so the next call starts afresh. Each UTF-16 unit is narrowed
    // to one char, which keeps ASCII text only.
    for (const std::u16string& write : std::exchange(writes, {}))
        text.append(write.begin(), write.end());
    std::erase(text, '\r');
    return text;
}

void Firmware::connect_console_and_events()
{
    // Mere tokens, which are compared and never dereferenced.
    static const auto key_event = reinterpret_cast<Event>(1);
    static const auto timer_event = reinterpret_cast<Event>(2);

    screen_.OutputString = [](EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, const char16_t* text) {
        self().writes.emplace_back(text);
        return self().enter("OutputString");
    };

    keyboard_.WaitForKey = key_event;
    keyboard_.ReadKeyStroke = [](EFI_SIMPLE_TEXT_INPUT_PROTOCOL*, EFI_INPUT_KEY* key) {
        *key = {.UnicodeChar = 'k'};
        return self().enter("ReadKeyStroke");
    };

    boot_services_.CreateEvent = [](uint32_t type, UINTN, void*, void*, Event* event) {
        EXPECT_EQ(type, 0x80000000);
        if (auto fault = self().enter("CreateEvent"); failed(fault))
            return fault;
        *event = timer_event;
        // Counted only once the event exists. CloseEvent takes it off again even when told to
        // fail, so the destructor's check concerns only events that were never closed.
        ++self().open_objects;
        return EFI_SUCCESS;
    };
    boot_services_.SetTimer = [](Event, EFI_TIMER_DELAY, uint64_t ticks) {
        self().timer_ticks = ticks;
        return self().enter("SetTimer");
    };
    boot_services_.WaitForEvent = [](UINTN count, const Event* events, UINTN* index) {
        // The order matters, since the index answers 0 for the key and 1 for the timer. Nothing
        // really waits: `key_waiting` alone decides.
        EXPECT_THAT(std::vector(events, events + count), ElementsAre(key_event, timer_event));
        *index = self().key_waiting ? 0 : 1;
        return self().enter("WaitForEvent");
    };
    boot_services_.CloseEvent = [](Event event) {
        EXPECT_EQ(event, timer_event);
        --self().open_objects;
        return self().enter("CloseEvent");
    };
    boot_services_.Stall = [](UINTN microseconds) {
        // Adds up the time without sleeping.
        self().stalled_microseconds += microseconds;
        return self().enter("Stall");
    };
}

void Firmware::connect_runtime_services()
{
    runtime_services_.GetVariable = [](const char16_t* name, const Guid* vendor, uint32_t* attributes,
                                       UINTN* size, void* data) {
        if (auto fault = self().enter_runtime("GetVariable"); failed(fault))
            return fault;
        const auto found = self().variables.find({name, guid_bytes(vendor)});
        if (found == self().variables.end())
            return EFI_NOT_FOUND;
        // The attributes are optional, and are given even when the buffer turns out to be too
        // small.
        if (attributes)
            *attributes = found->second.attributes;
        return answer(found->second.value, size, data);
    };

    runtime_services_.SetVariable = [](const char16_t* name, const Guid* vendor, uint32_t, UINTN size,
                                       const void*) {
        EXPECT_EQ(size, 0) << "the stub only deletes";
        if (auto fault = self().enter_runtime("SetVariable"); failed(fault))
            return fault;
        return self().variables.erase({name, guid_bytes(vendor)}) ? EFI_SUCCESS : EFI_NOT_FOUND;
    };

    runtime_services_.SetVirtualAddressMap = [](UINTN size, UINTN stride, uint32_t version, void* map) {
        EXPECT_TRUE(self().exited_) << "the virtual map was set before the exit";
        EXPECT_EQ(stride, descriptor_size);
        EXPECT_EQ(version, 1);
        // Copied during the call, so that the test sees the map as it was handed over, whatever
        // happens to that memory later.
        self().virtual_map = bytes_at(address_of(map), size);
        return self().enter_runtime("SetVirtualAddressMap");
    };
}
