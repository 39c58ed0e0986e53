// XZ Embedded's LZMA2 decoder, with one fact added for the compiler.
//
// lzma_main is the loop in which the boot spends its time. It writes the output through a byte pointer, and
// for all the compiler knows each such write changes the decoder's state, which it then has to load again.
// The output is never the state, so the library's calls go through a wrapper that says so with `restrict`.

#include "xz_private.h"

// This one only steps from chunk to chunk, so it may as well be small.
__attribute__((cold)) enum xz_ret xz_dec_lzma2_run(struct xz_dec_lzma2* state, struct xz_buf* buffers);

static bool decode_symbols(struct xz_dec_lzma2* state);

__attribute__((hot, flatten, noinline)) static bool
decode_symbols_unaliased(struct xz_dec_lzma2* restrict state)
{
    return decode_symbols(state);
}

// The first token tells the definition, lzma_main(struct xz_dec_lzma2 *s), from the calls, lzma_main(s).
// clang-format off
#define lzma_main(argument) lzma_main_##argument)
#define lzma_main_struct decode_symbols(struct
#define lzma_main_s decode_symbols_unaliased(s
// clang-format on

#include "xz_dec_lzma2.c"
