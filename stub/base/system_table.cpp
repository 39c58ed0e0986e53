#include "stub/base/system_table.h"

#include <span>
#include <string.h>

using namespace efi;

EFI_SYSTEM_TABLE* stub_system_table = nullptr;

EFI_BOOT_SERVICES& boot_services()
{
    return *stub_system_table->BootServices;
}

EFI_RUNTIME_SERVICES& runtime_services()
{
    return *stub_system_table->RuntimeServices;
}

void* stub_find_config_table(Guid guid)
{
    const std::span tables(stub_system_table->ConfigurationTable, stub_system_table->NumberOfTableEntries);
    for (const EFI_CONFIGURATION_TABLE& entry : tables) {
        if (memcmp(&entry.VendorGuid, &guid, sizeof guid) == 0)
            return entry.VendorTable;
    }
    return nullptr;
}

Status install_table(const Guid& guid, void* table)
{
    return boot_services().InstallConfigurationTable(&guid, table);
}

void remove_table(const Guid& guid)
{
    (void)install_table(guid, nullptr);
}

Status locate_handles(const Guid& protocol, uint32_t& size, Handle* buffer)
{
    return boot_services().LocateHandle(ByProtocol, &protocol, nullptr, &size, buffer);
}

Status locate_protocol(const Guid& guid, InterfaceOut interface)
{
    return boot_services().LocateProtocol(&guid, nullptr, interface.pointer);
}

Status handle_protocol(Handle handle, const Guid& guid, InterfaceOut interface)
{
    return boot_services().HandleProtocol(handle, &guid, interface.pointer);
}

Status device_protocol(const EFI_DEVICE_PATH_PROTOCOL*& path, const Guid& guid, InterfaceOut interface)
{
    Handle device;
    const Status status = boot_services().LocateDevicePath(&guid, &path, &device);
    return failed(status) ? status : handle_protocol(device, guid, interface);
}
