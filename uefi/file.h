/*
 * Declares the UEFI calls that open a volume and read its files. OpenVolume yields the root
 * directory, Open on it yields further files, and each of them is released with Close.
 */
#pragma once

#include "uefi/types.h"

namespace efi {

inline constexpr uint64_t EFI_FILE_MODE_READ = 0x1;
// An attribute bit, found in EFI_FILE_INFO::Attribute, and not an open mode.
inline constexpr uint64_t EFI_FILE_DIRECTORY = 0x10;

struct EFI_FILE_PROTOCOL {
    uint64_t Revision;
    Status (*Open)(EFI_FILE_PROTOCOL* This, EFI_FILE_PROTOCOL** NewHandle, const char16_t* FileName,
                   uint64_t OpenMode, uint64_t Attributes);
    Status (*Close)(EFI_FILE_PROTOCOL* This);
    void* Delete;
    // BufferSize goes in as the room available and comes back as the bytes read, which is 0 at the
    // end of a file.
    Status (*Read)(EFI_FILE_PROTOCOL* This, UINTN* BufferSize, void* Buffer);
    void* Write;
    void* GetPosition;
    void* SetPosition;
    Status (*GetInfo)(EFI_FILE_PROTOCOL* This, const Guid* InformationType, UINTN* BufferSize, void* Buffer);
};
EFI_ASSERT_LAYOUT(offsetof(EFI_FILE_PROTOCOL, Read) == 20 && offsetof(EFI_FILE_PROTOCOL, GetInfo) == 36);

constexpr Guid EFI_FILE_INFO_ID = make_guid("09576e92-6d3f-11d2-8e39-00a0c969723b");

using EFI_TIME = std::array<uint8_t, 16>;

/// The fixed part. FileName follows it.
struct EFI_FILE_INFO {
    // Size counts this struct with its file name. The length of the contents is FileSize.
    uint64_t Size;
    uint64_t FileSize;
    uint64_t PhysicalSize;
    EFI_TIME CreateTime;
    EFI_TIME LastAccessTime;
    EFI_TIME ModificationTime;
    uint64_t Attribute;
};
// Three numbers, three times of 16 bytes and the attribute: 24 + 48 + 8. The name therefore starts
// at offset 80.
static_assert(sizeof(EFI_FILE_INFO) == 80);

constexpr Guid EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID = make_guid("964e5b22-6459-11d2-8e39-00a0c969723b");

struct EFI_SIMPLE_FILE_SYSTEM_PROTOCOL {
    uint64_t Revision;
    Status (*OpenVolume)(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* This, EFI_FILE_PROTOCOL** Root);
};
static_assert(offsetof(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL, OpenVolume) == 8);

} // namespace efi
