// The 32-bit divisions of the ARM run-time ABI. The compiler calls them for / and %, since the cores we run
// on need not have a divide instruction. A divisor of 0 ends in boot_report_div_zero.
#pragma once

#include <cstdint>

extern "C" {

uint32_t __aeabi_uidiv(uint32_t dividend, uint32_t divisor);
int32_t __aeabi_idiv(int32_t dividend, int32_t divisor);

/// The ABI wants the quotient in r0 and the remainder in r1: the low and the high half of a 64-bit result.
uint64_t __aeabi_uidivmod(uint32_t dividend, uint32_t divisor);
uint64_t __aeabi_idivmod(int32_t dividend, int32_t divisor);
}
