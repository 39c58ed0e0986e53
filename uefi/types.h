// The basic types of UEFI's 32-bit ARM binding. The other headers here declare only what the stub uses;
// a member that it never calls is a plain pointer that holds its place.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

/// Checks a size or an offset that depends on the width of a pointer. The host tests have wider ones.
#define EFI_ASSERT_LAYOUT(condition) static_assert(sizeof(void*) != 4 || (condition))

namespace efi {

using UINTN = uint32_t;
using BOOLEAN = uint8_t;
using PhysicalAddress = uint64_t;
using Handle = struct OpaqueHandle*;
using Event = struct OpaqueEvent*;

enum class [[nodiscard]] Status : UINTN{
    EFI_SUCCESS = 0,
    EFI_LOAD_ERROR = 0x80000001,
    EFI_INVALID_PARAMETER = 0x80000002,
    EFI_UNSUPPORTED = 0x80000003,
    EFI_BUFFER_TOO_SMALL = 0x80000005,
    EFI_NOT_READY = 0x80000006,
    EFI_DEVICE_ERROR = 0x80000007,
    EFI_OUT_OF_RESOURCES = 0x80000009,
    EFI_NOT_FOUND = 0x8000000e,
    EFI_TIMEOUT = 0x80000012,
};
using enum Status;

/// A warning counts as a failure too.
constexpr bool failed(Status status)
{
    return status != EFI_SUCCESS;
}

struct Guid {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    std::array<uint8_t, 8> Data4;
};
static_assert(sizeof(Guid) == 16 && alignof(Guid) == 4);

/// From the registry form, "01234567-89ab-cdef-0123-456789abcdef". Do not declare the result `inline`: the
/// compiler reaches inline variables through the GOT.
consteval Guid make_guid(const char (&text)[37])
{
    const char* next = text;
    const auto hex = [&next](int digits) {
        uint32_t value = 0;
        for (next += *next == '-'; digits > 0; --digits, ++next)
            value = value * 16 + static_cast<uint32_t>(*next <= '9' ? *next - '0' : *next - 'a' + 10);
        return value;
    };

    Guid guid = {hex(8), static_cast<uint16_t>(hex(4)), static_cast<uint16_t>(hex(4)), {}};
    for (uint8_t& byte : guid.Data4)
        byte = static_cast<uint8_t>(hex(2));
    return guid;
}

struct EFI_TABLE_HEADER {
    uint64_t Signature;
    uint32_t Revision;
    uint32_t HeaderSize;
    uint32_t CRC32;
    uint32_t Reserved;
};
static_assert(sizeof(EFI_TABLE_HEADER) == 24);

} // namespace efi
