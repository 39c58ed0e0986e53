/*
 * Describes the table of function pointers through which a UEFI program calls the firmware before
 * it takes over the machine. The firmware fixes the position of each entry, so entries without a
 * signature here stay as plain pointers that hold their place. The assertions at the end check
 * offsets that hold with 4-byte pointers.
 */
#pragma once

#include "uefi/device_path.h"
#include "uefi/memory.h"

namespace efi {

inline constexpr uint32_t EVT_TIMER = 0x80000000;
inline constexpr UINTN TPL_APPLICATION = 4;

// The fixed underlying type makes the argument a 32-bit word, as the firmware expects.
enum EFI_TIMER_DELAY : uint32_t { TimerRelative = 2 };
enum EFI_LOCATE_SEARCH_TYPE : uint32_t { ByProtocol = 2 };

struct EFI_BOOT_SERVICES {
    EFI_TABLE_HEADER Hdr;
    void* RaiseTPL;
    void* RestoreTPL;
    // Memory is both input and output: for some allocation types it carries the wanted address or
    // limit. Pages counts units of 4 KiB.
    Status (*AllocatePages)(EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType, UINTN Pages,
                            PhysicalAddress* Memory);
    Status (*FreePages)(PhysicalAddress Memory, UINTN Pages);
    // MemoryMapSize goes in as the buffer's size and comes back as the size used or needed. Step
    // through the result by DescriptorSize, not by the size of a struct. MapKey identifies this
    // state of the map for ExitBootServices.
    Status (*GetMemoryMap)(UINTN* MemoryMapSize, void* MemoryMap, UINTN* MapKey, UINTN* DescriptorSize,
                           uint32_t* DescriptorVersion);
    Status (*AllocatePool)(EFI_MEMORY_TYPE PoolType, UINTN Size, void** Buffer);
    Status (*FreePool)(void* Buffer);
    Status (*CreateEvent)(uint32_t Type, UINTN NotifyTpl, void* NotifyFunction, void* NotifyContext,
                          Event* Created);
    // TriggerTime counts units of 100 ns, so 10000000 is one second. Stall below counts
    // microseconds.
    Status (*SetTimer)(Event Timer, EFI_TIMER_DELAY Type, uint64_t TriggerTime);
    Status (*WaitForEvent)(UINTN NumberOfEvents, const Event* Events, UINTN* Index);
    void* SignalEvent;
    Status (*CloseEvent)(Event Closed);
    void* CheckEvent;
    void* InstallProtocolInterface;
    void* ReinstallProtocolInterface;
    void* UninstallProtocolInterface;
    Status (*HandleProtocol)(Handle Owner, const Guid* Protocol, void** Interface);
    void* Reserved;
    void* RegisterProtocolNotify;
    // BufferSize is in bytes, not in handles. If the buffer is too small, the call fails and
    // stores the size it needs.
    Status (*LocateHandle)(EFI_LOCATE_SEARCH_TYPE SearchType, const Guid* Protocol, void* SearchKey,
                           UINTN* BufferSize, Handle* Buffer);
    // On success DevicePath is moved on to the part of the path that the found device does not
    // cover.
    Status (*LocateDevicePath)(const Guid* Protocol, const EFI_DEVICE_PATH_PROTOCOL** DevicePath,
                               Handle* Device);
    Status (*InstallConfigurationTable)(const Guid* VendorGuid, void* Table);
    void* LoadImage;
    void* StartImage;
    void* Exit;
    void* UnloadImage;
    // Fails if MapKey is stale, which any allocation since GetMemoryMap can cause. The map must
    // then be fetched again before another try.
    Status (*ExitBootServices)(Handle ImageHandle, UINTN MapKey);
    void* GetNextMonotonicCount;
    Status (*Stall)(UINTN Microseconds);
    void* SetWatchdogTimer;
    void* ConnectController;
    // A null driver handle stands for all drivers of the controller, and a null child for all its
    // children.
    Status (*DisconnectController)(Handle ControllerHandle, Handle DriverImageHandle, Handle ChildHandle);
    void* OpenProtocol;
    void* CloseProtocol;
    void* OpenProtocolInformation;
    void* ProtocolsPerHandle;
    void* LocateHandleBuffer;
    Status (*LocateProtocol)(const Guid* Protocol, void* Registration, void** Interface);
};
// 24 bytes of header and two 4-byte pointers come before it.
EFI_ASSERT_LAYOUT(offsetof(EFI_BOOT_SERVICES, AllocatePages) == 32);
EFI_ASSERT_LAYOUT(offsetof(EFI_BOOT_SERVICES, CloseEvent) == 68);
EFI_ASSERT_LAYOUT(offsetof(EFI_BOOT_SERVICES, HandleProtocol) == 88);
EFI_ASSERT_LAYOUT(offsetof(EFI_BOOT_SERVICES, LocateHandle) == 100);
EFI_ASSERT_LAYOUT(offsetof(EFI_BOOT_SERVICES, ExitBootServices) == 128);
EFI_ASSERT_LAYOUT(offsetof(EFI_BOOT_SERVICES, Stall) == 136);
EFI_ASSERT_LAYOUT(offsetof(EFI_BOOT_SERVICES, DisconnectController) == 148);
// The last entry used. A slot lost or added anywhere above would shift it.
EFI_ASSERT_LAYOUT(offsetof(EFI_BOOT_SERVICES, LocateProtocol) == 172);

} // namespace efi
