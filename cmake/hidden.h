// Comes first in every file that must reach code and data relative to the program counter. Unlike
// -fvisibility=hidden it covers extern declarations, which would otherwise go through the GOT.
#pragma GCC visibility push(hidden)
