// Addresses are 32 bits wide. The host tests keep to that by mapping their memory below 4 GiB.
#pragma once

#include <concepts>
#include <cstdint>
#include <type_traits>

inline constexpr uint32_t KiB = 1024;
inline constexpr uint32_t MiB = 1024 * KiB;

inline constexpr uint32_t highest_address = 0xffffffff;
inline constexpr uint64_t address_space_end = uint64_t{highest_address} + 1;

/// Of a 64-bit firmware address only the low half counts.
template <class T>
T* pointer_to(uint64_t address)
{
    return reinterpret_cast<T*>(uintptr_t{static_cast<uint32_t>(address)});
}

inline uint32_t address_of(const void* pointer)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

/// `alignment` is a power of two.
template <std::unsigned_integral T>
constexpr T round_down(T value, std::type_identity_t<T> alignment)
{
    return value & ~(alignment - 1);
}

/// `alignment` is a power of two. The result wraps to 0 above the last multiple that T can hold.
template <std::unsigned_integral T>
constexpr T round_up(T value, std::type_identity_t<T> alignment)
{
    return round_down<T>(value + (alignment - 1), alignment);
}
