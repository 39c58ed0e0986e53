// The way to the firmware.
#pragma once

#include "uefi/system_table.h"

/// Set by the entry point before anything else.
extern efi::EFI_SYSTEM_TABLE* stub_system_table;

efi::EFI_BOOT_SERVICES& boot_services();
efi::EFI_RUNTIME_SERVICES& runtime_services();

/// The first configuration table with this GUID, or null.
void* stub_find_config_table(efi::Guid guid);

efi::Status install_table(const efi::Guid& guid, void* table);
void remove_table(const efi::Guid& guid);

/// Lists the handles that offer a protocol. With no buffer and a size of 0, asks for the size in bytes.
efi::Status locate_handles(const efi::Guid& protocol, uint32_t& size, efi::Handle* buffer = nullptr);

/// The pointer, of whatever type, that receives a protocol's interface.
struct InterfaceOut {
    template <class Protocol>
    InterfaceOut(Protocol*& interface) : pointer(reinterpret_cast<void**>(&interface))
    {
    }

    void** pointer;
};

efi::Status locate_protocol(const efi::Guid& guid, InterfaceOut interface);
efi::Status handle_protocol(efi::Handle handle, const efi::Guid& guid, InterfaceOut interface);

/// The protocol of the device that `path` leads to. `path` moves on to the nodes behind that device.
efi::Status device_protocol(const efi::EFI_DEVICE_PATH_PROTOCOL*& path, const efi::Guid& guid,
                            InterfaceOut interface);
