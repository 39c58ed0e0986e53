// Protocols for the fake firmware. Each adds itself to the current one.
#pragma once

#include "tests/host/fake/firmware.h"
#include "uefi/file.h"
#include "uefi/graphics_output.h"
#include "uefi/load_file.h"
#include "uefi/measurement.h"
#include "uefi/memory_attribute.h"
#include "uefi/pci_io.h"
#include "uefi/rng.h"

Bytes path_node(uint8_t type, uint8_t subtype, const Bytes& data = "");
Bytes file_node(const std::u16string& name);

struct Volume : EFI_SIMPLE_FILE_SYSTEM_PROTOCOL {
    struct File {
        Bytes contents;
        std::optional<uint64_t> claimed_size; ///< what GetInfo says, if not the truth
        uint32_t overstate_reads = 0;
    };

    /// The volume at this device path, or without one the volume that the image came from.
    explicit Volume(const Bytes& path = "");

    std::map<std::u16string, File> files;
};

struct PathConverter : EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL {
    PathConverter();

    /// The nodes for a text. Any other text becomes a lone file node.
    static inline std::map<std::u16string, Bytes> paths;
};

struct InitrdProvider : EFI_LOAD_FILE2_PROTOCOL {
    explicit InitrdProvider(Bytes bytes);

    Bytes contents;
    size_t extra_room = 0; ///< asked for by the size probe, and then not used
};

/// A TPM, or the measurement registers of a confidential-computing platform, which maps PCR 9 to register 2.
struct Measurer : EFI_CC_MEASUREMENT_PROTOCOL {
    struct Measurement {
        Bytes record;
        Bytes data;
    };

    explicit Measurer(const char* guid = guid::tcg2);

    /// Offers a log whose last event begins at `last`, at an odd address. An empty log has none.
    void set_log(uint32_t format, const Bytes& log, std::optional<int> last);

    std::map<uint32_t, std::pair<uint64_t, uint64_t>> logs;
    std::vector<Measurement> measurements;
};

/// Its raw algorithm gives 'R's and its default one 'D's. It writes them even when it fails.
struct Rng : EFI_RNG_PROTOCOL {
    Rng();
};

struct Display : EFI_GRAPHICS_OUTPUT_PROTOCOL {
    using Info = EFI_GRAPHICS_OUTPUT_MODE_INFORMATION;

    /// With 8 pixels of padding on each line.
    static Info mode(uint32_t width, uint32_t height, int format = 1, EFI_PIXEL_BITMASK masks = {});

    explicit Display(std::vector<Info> all, uint32_t current = 0, bool is_console = false);

    std::vector<Info> modes;
    EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE state;
};

struct PciFunction : EFI_PCI_IO_PROTOCOL {
    PciFunction(uint32_t bus_number, uint16_t class_word, uint16_t command_word = 0x0107);

    Handle handle;
    uint32_t bus;
    uint16_t device_class;
    uint16_t command;
};

struct MemoryAttributes : EFI_MEMORY_ATTRIBUTE_PROTOCOL {
    explicit MemoryAttributes(uint64_t initial);

    uint64_t attributes;
    std::string asked_about; ///< such as "1000+200"
    Names changes;           ///< such as "set 20000 at 1000+200"
};
