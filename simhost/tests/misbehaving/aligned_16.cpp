// Setup keeps a 16-byte local with movaps, as code built to expect ESP at
// 12 mod 16 does: 28 bytes down from 12 is 0 mod 16, and the store stays
// within them; it faults only when the host entered at another alignment.
#include "simhost/tests/misbehaving/plugin.h"

extern "C" void ZV_STDCALL AlignedSetup();
asm(".globl _AlignedSetup@0\n_AlignedSetup@0:\n"
    "  subl $28, %esp\n  xorps %xmm0, %xmm0\n  movaps %xmm0, (%esp)\n  addl $28, %esp\n  ret\n");

extern "C" const misbehaving::Misbehaviour misbehaving::Case{.setup = &AlignedSetup};
