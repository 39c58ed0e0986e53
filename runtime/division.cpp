/*
 * Divides by binary long division, without / or %, which could call these same functions again.
 * All entries end up in __aeabi_uidivmod; the signed ones divide the magnitudes and put the signs
 * back afterwards.
 */
#include "runtime/division.h"

#include "boot/halt.h"

namespace {

uint64_t pair_of(uint32_t quotient, uint32_t remainder)
{
    return uint64_t{remainder} << 32 | quotient;
}

uint32_t negate_if(bool negative, uint32_t value)
{
    return negative ? 0 - value : value;
}

uint32_t magnitude(int32_t value)
{
    // Negating as unsigned gives INT32_MIN its proper magnitude, 0x80000000.
    return negate_if(value < 0, static_cast<uint32_t>(value));
}

} // namespace

uint64_t __aeabi_uidivmod(uint32_t dividend, uint32_t divisor)
{
    if (divisor == 0)
        boot_report_div_zero();

    uint32_t quotient = 0;
    for (int bit = 31; bit >= 0; --bit) {
        // Shifting the dividend down loses no bits, as shifting the divisor up could. For 7 / 2,
        // bit 1 takes away 4 and bit 0 takes away 2, which leaves quotient 3 and remainder 1.
        if (dividend >> bit >= divisor) {
            dividend -= divisor << bit;
            quotient |= uint32_t{1} << bit;
        }
    }
    return pair_of(quotient, dividend);
}

uint64_t __aeabi_idivmod(int32_t dividend, int32_t divisor)
{
    const uint64_t result = __aeabi_uidivmod(magnitude(dividend), magnitude(divisor));
    // The quotient rounds towards zero and the remainder takes the dividend's sign: -7 / 2 gives
    // -3 and -1.
    return pair_of(negate_if((dividend < 0) != (divisor < 0), static_cast<uint32_t>(result)),
                   negate_if(dividend < 0, static_cast<uint32_t>(result >> 32)));
}

uint32_t __aeabi_uidiv(uint32_t dividend, uint32_t divisor)
{
    return static_cast<uint32_t>(__aeabi_uidivmod(dividend, divisor));
}

int32_t __aeabi_idiv(int32_t dividend, int32_t divisor)
{
    return static_cast<int32_t>(__aeabi_idivmod(dividend, divisor));
}
