// XZ Embedded's interface, for C++. Older copies of its header do not give themselves C linkage.
#pragma once

extern "C" {
#include <xz.h>
}
