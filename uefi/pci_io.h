#pragma once

#include "uefi/types.h"

namespace efi {

constexpr Guid EFI_PCI_IO_PROTOCOL_GUID = make_guid("4cf5b200-68b8-4ca5-9eec-b23e3f50029a");

enum EFI_PCI_IO_PROTOCOL_WIDTH : uint32_t { EfiPciIoWidthUint16 = 1 };

struct EFI_PCI_IO_PROTOCOL {
    using Config = Status (*)(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width, uint32_t Offset,
                              UINTN Count, void* Buffer);

    void* PollMem;
    void* PollIo;
    void* Mem[2];
    void* Io[2];
    struct {
        Config Read;
        Config Write;
    } Pci;
    void* CopyMem;
    void* Map;
    void* Unmap;
    void* AllocateBuffer;
    void* FreeBuffer;
    void* Flush;
    Status (*GetLocation)(EFI_PCI_IO_PROTOCOL* This, UINTN* SegmentNumber, UINTN* BusNumber,
                          UINTN* DeviceNumber, UINTN* FunctionNumber);
};
EFI_ASSERT_LAYOUT(offsetof(EFI_PCI_IO_PROTOCOL, Pci) == 24 &&
                  offsetof(EFI_PCI_IO_PROTOCOL, GetLocation) == 56);

} // namespace efi
