/*
 * Implements firmware protocols as objects that tests set up and inspect. A constructor fills in
 * the function pointers and registers the object with the current Firmware, so that must exist
 * first and the object must stay at its address. The functions capture nothing and mostly get back
 * to their object by casting the protocol pointer they are called with. They also pass through
 * Firmware::enter() under a name, which is where a test can make a call fail.
 */
#include "tests/host/fake/devices.h"

#include <cstring>

namespace {

Firmware& firmware()
{
    return Firmware::current();
}

// Puts the protocol on a new handle of its own. A device that needs a second protocol there adds
// it to the handle returned.
Handle offer(const char* guid, void* interface, const Bytes& path = "")
{
    const Handle handle = firmware().add_handle(path);
    firmware().add_protocol(handle, guid, interface);
    return handle;
}

/// The root folder if `file` is null. Closing deletes it, so that AddressSanitizer sees any later use.
struct OpenFile : EFI_FILE_PROTOCOL {
    // The functions not set here stay null, so a call to one of them crashes the test.
    OpenFile(Volume& owner, Volume::File* opened) : EFI_FILE_PROTOCOL{}, volume(owner), file(opened)
    {
        ++firmware().open_objects;
        Open = open;
        Close = close;
        Read = read;
        GetInfo = get_info;
    }

    static Status open(EFI_FILE_PROTOCOL* base, EFI_FILE_PROTOCOL** result, const char16_t* name,
                       uint64_t mode, uint64_t)
    {
        EXPECT_EQ(mode, 1) << "files are opened for reading only";
        if (auto fault = firmware().enter("Open"); failed(fault))
            return fault;
        // Names are looked up in the volume as a whole, whichever open object the call is made on.
        // The check comes first because indexing the map would create a missing file.
        Volume& volume = static_cast<OpenFile*>(base)->volume;
        if (!volume.files.contains(name))
            return EFI_NOT_FOUND;
        *result = new OpenFile(volume, &volume.files[name]);
        return EFI_SUCCESS;
    }

    static Status close(EFI_FILE_PROTOCOL* base)
    {
        // The object is deleted on return even if the close is made to fail, and it is no longer
        // counted as open. The name of the call is chosen while it still exists.
        const std::unique_ptr<OpenFile> self(static_cast<OpenFile*>(base));
        --firmware().open_objects;
        return firmware().enter(self->file ? "CloseFile" : "CloseVolume");
    }

    static Status read(EFI_FILE_PROTOCOL* base, UINTN* size, void* buffer)
    {
        // Longer reads come back in pieces, so a caller has to loop: 10000 bytes arrive as 4000,
        // 4000 and 2000, and then 0 marks the end.
        constexpr size_t most_at_once = 4000;

        if (auto fault = firmware().enter("Read"); failed(fault))
            return fault;
        auto& self = *static_cast<OpenFile*>(base);
        const size_t count = self.file->contents.copy(static_cast<char*>(buffer),
                                                      std::min<size_t>(*size, most_at_once), self.position);
        // The position moves by what was really copied. Overstating affects just the size reported
        // to the caller.
        self.position += count;
        *size = static_cast<UINTN>(count + self.file->overstate_reads);
        return EFI_SUCCESS;
    }

    static Status get_info(EFI_FILE_PROTOCOL* base, const Guid* type, UINTN* size, void* buffer)
    {
        EXPECT_EQ(guid_bytes(type), guid_bytes(guid::file_info));
        if (auto fault = firmware().enter("GetInfo"); failed(fault))
            return fault;

        // As long as it gets: with a name of 255 units.
        const Volume::File& file = *static_cast<OpenFile*>(base)->file;
        // The first field is the size of the whole answer, 8 + 8 + 576 = 592 bytes. A claimed file
        // size can differ from the contents.
        return answer(le(592, 8) + le(file.claimed_size.value_or(file.contents.size()), 8) + Bytes(576, 'i'),
                      size, buffer);
    }

    Volume& volume;
    Volume::File* file;
    size_t position = 0;
};

const Bytes end_node = path_node(0x7f, 0xff);

} // namespace

Bytes path_node(uint8_t type, uint8_t subtype, const Bytes& data)
{
    // The length field includes the 4 bytes of the node's own header, so a GUID of 16 bytes gives
    // 20.
    return le(type, 1) + le(subtype, 1) + le(4 + data.size(), 2) + data;
}

Bytes file_node(const std::u16string& name)
{
    return path_node(4, 4, utf16_bytes(name + u'\0'));
}

Volume::Volume(const Bytes& path)
{
    OpenVolume = [](EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* base, EFI_FILE_PROTOCOL** root) {
        if (auto fault = firmware().enter("OpenVolume"); failed(fault))
            return fault;
        *root = new OpenFile(*static_cast<Volume*>(base), nullptr);
        return EFI_SUCCESS;
    };

    const Handle handle = offer(guid::file_system, this, path);
    // A volume without a path becomes the one the image was loaded from, and a later one of that
    // kind replaces it.
    if (path.empty())
        firmware().image.DeviceHandle = handle;
}

PathConverter::PathConverter()
{
    // This protocol's function gets no pointer to its object, so the paths are shared by all
    // converters and have to be emptied for each new one.
    paths.clear();
    ConvertTextToDevicePath = [](const char16_t* text) -> EFI_DEVICE_PATH_PROTOCOL* {
        if (failed(firmware().enter("ConvertTextToDevicePath")))
            return nullptr;
        // A text with no prepared nodes is taken as the name of a file. The end node is added in
        // both cases, so prepared nodes must come without one.
        const Bytes nodes = (paths.contains(text) ? paths[text] : file_node(text)) + end_node;
        void* const block = firmware().allocate(EfiLoaderData, nodes.size());
        return static_cast<EFI_DEVICE_PATH_PROTOCOL*>(memcpy(block, nodes.data(), nodes.size()));
    };
    offer(guid::path_from_text, this);
}

InitrdProvider::InitrdProvider(Bytes bytes) : contents(std::move(bytes))
{
    LoadFile = [](EFI_LOAD_FILE2_PROTOCOL* base, const EFI_DEVICE_PATH_PROTOCOL* path, BOOLEAN boot_policy,
                  UINTN* size, void* buffer) {
        EXPECT_EQ(Bytes(reinterpret_cast<const char*>(path), sizeof *path), end_node);
        EXPECT_FALSE(boot_policy);
        if (auto fault = firmware().enter("LoadFile"); failed(fault))
            return fault;
        const auto& self = *static_cast<InitrdProvider*>(base);
        // A call without a buffer asks for the size and may be told too much. With 100 bytes and
        // 20 of extra room it hears 120, and the real load then gives 100.
        return answer(self.contents + zeros(buffer ? 0 : self.extra_room), size, buffer);
    };
    offer(guid::load_file2, this, path_node(4, 3, guid_bytes(guid::initrd)));
}

Measurer::Measurer(const char* guid)
{
    GetEventLog = [](EFI_TCG2_PROTOCOL* base, EFI_TCG2_EVENT_LOG_FORMAT format, PhysicalAddress* first,
                     PhysicalAddress* last, BOOLEAN* truncated) {
        if (auto fault = firmware().enter("GetEventLog"); failed(fault))
            return fault;
        const auto& self = *static_cast<Measurer*>(base);
        if (!self.logs.contains(format))
            return EFI_INVALID_PARAMETER;
        std::tie(*first, *last) = self.logs.at(format);
        *truncated = false;
        return EFI_SUCCESS;
    };
    HashLogExtendEvent = [](EFI_TCG2_PROTOCOL* base, uint64_t flags, PhysicalAddress data, uint64_t size,
                            const EFI_TCG2_EVENT* event) {
        EXPECT_EQ(flags, 0);
        // The bytes are copied before the fault is looked up, so a call that is made to fail is
        // recorded as well.
        static_cast<Measurer*>(base)->measurements.push_back(
            {bytes_at(address_of(event), event->Size), bytes_at(data, size)});
        return firmware().enter("HashLogExtendEvent");
    };
    MapPcrToMrIndex = [](EFI_CC_MEASUREMENT_PROTOCOL*, uint32_t pcr, uint32_t* index) {
        EXPECT_EQ(pcr, 9);
        *index = 2;
        return firmware().enter("MapPcrToMrIndex");
    };
    offer(guid, this);
}

void Measurer::set_log(uint32_t format, const Bytes& log, std::optional<int> last)
{
    // The extra byte in front puts the log at an odd address, so the stub cannot count on
    // alignment.
    const uint64_t first = address_of(firmware().arena.place("?" + log)) + 1;
    // The last event is given as an offset, which may be negative, and its absence becomes a null
    // address.
    logs[format] = {first, last ? first + *last : 0};
}

Rng::Rng()
{
    GetRNG = [](EFI_RNG_PROTOCOL*, const Guid* algorithm, UINTN size, uint8_t* value) {
        EXPECT_TRUE(!algorithm || guid_bytes(algorithm) == guid_bytes(guid::rng_raw));
        // The fill byte shows which algorithm was asked for: R for raw and D for the default. It
        // is written even if the call then fails.
        memset(value, algorithm ? 'R' : 'D', size);
        return firmware().enter("GetRNG");
    };
    offer(guid::rng, this);
}

Display::Info Display::mode(uint32_t width, uint32_t height, int format, EFI_PIXEL_BITMASK masks)
{
    // A scan line is 8 pixels longer than the visible width, 808 for 800, so code that mixes up
    // the two gives a wrong result.
    return {0, width, height, static_cast<EFI_GRAPHICS_PIXEL_FORMAT>(format), masks, width + 8};
}

Display::Display(std::vector<Info> all, uint32_t current, bool is_console) : modes(std::move(all))
{
    // The current mode points into the vector, which must not grow or shrink after this.
    state = {static_cast<uint32_t>(modes.size()), current, &modes.at(current), sizeof(Info), 0x80000000};
    Mode = &state;

    QueryMode = [](EFI_GRAPHICS_OUTPUT_PROTOCOL* base, uint32_t number, UINTN* size, Info** info) {
        if (auto fault = firmware().enter("QueryMode"); failed(fault))
            return fault;
        *size = sizeof(Info);
        *info = new (firmware().allocate(EfiLoaderData, *size))
            Info(static_cast<Display*>(base)->modes.at(number));
        return EFI_SUCCESS;
    };
    SetMode = [](EFI_GRAPHICS_OUTPUT_PROTOCOL* base, uint32_t number) {
        if (auto fault = firmware().enter("SetMode"); failed(fault))
            return fault;
        base->Mode->Mode = number;
        base->Mode->Info = &static_cast<Display*>(base)->modes.at(number);
        return EFI_SUCCESS;
    };

    const Handle handle = offer(guid::graphics, this);
    // The second protocol has no interface. Its presence on the handle is what marks the display
    // as the console's.
    if (is_console)
        firmware().add_protocol(handle, guid::console_out, nullptr);
}

PciFunction::PciFunction(uint32_t bus_number, uint16_t class_word, uint16_t command_word)
    : handle(offer(guid::pci_io, this)), bus(bus_number), device_class(class_word), command(command_word)
{
    GetLocation = [](EFI_PCI_IO_PROTOCOL* base, UINTN* segment, UINTN* bus_out, UINTN* device,
                     UINTN* function) {
        *segment = *device = *function = 1;
        *bus_out = static_cast<PciFunction*>(base)->bus;
        return firmware().enter("GetLocation");
    };
    Pci.Read = [](EFI_PCI_IO_PROTOCOL* base, EFI_PCI_IO_PROTOCOL_WIDTH width, uint32_t offset, UINTN count,
                  void* word) {
        // Width 1 means 16-bit words. The two offsets are the command register and the class word
        // of the configuration space.
        EXPECT_TRUE(width == 1 && count == 1 && (offset == 0x04 || offset == 0x0a));
        const auto& self = *static_cast<PciFunction*>(base);
        *static_cast<uint16_t*>(word) = offset == 0x04 ? self.command : self.device_class;
        return firmware().enter("Pci.Read");
    };
    Pci.Write = [](EFI_PCI_IO_PROTOCOL* base, EFI_PCI_IO_PROTOCOL_WIDTH width, uint32_t offset, UINTN count,
                   void* word) {
        EXPECT_TRUE(width == 1 && count == 1 && offset == 0x04);
        // A write that is made to fail leaves the command word as it was.
        if (auto fault = firmware().enter("Pci.Write"); failed(fault))
            return fault;
        static_cast<PciFunction*>(base)->command = *static_cast<uint16_t*>(word);
        return EFI_SUCCESS;
    };
}

MemoryAttributes::MemoryAttributes(uint64_t initial) : attributes(initial)
{
    using Base = EFI_MEMORY_ATTRIBUTE_PROTOCOL;
    // It is static so that the lambdas below can use it without a capture, which would keep them
    // from becoming function pointers.
    static const auto change = [](const std::string& verb, Base* base, uint64_t start, uint64_t size,
                                  uint64_t bits) {
        static_cast<MemoryAttributes*>(base)->changes.push_back(verb + " " + hex(bits) + " at " + hex(start) +
                                                                "+" + hex(size));
        return firmware().enter("ChangeMemoryAttributes");
    };

    GetMemoryAttributes = [](Base* base, PhysicalAddress start, uint64_t size, uint64_t* result) {
        auto& self = *static_cast<MemoryAttributes*>(base);
        self.asked_about = hex(start) + "+" + hex(size);
        *result = self.attributes;
        return firmware().enter("GetMemoryAttributes");
    };
    // The parameter types come from the function pointer that the lambda is assigned to.
    SetMemoryAttributes = [](auto... arguments) { return change("set", arguments...); };
    ClearMemoryAttributes = [](auto... arguments) { return change("clear", arguments...); };
    offer(guid::memory_attribute, this);
}
