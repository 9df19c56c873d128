// Setup keeps a local with movaps, as code built to expect ESP at 12 mod
// 16 does.
#include "simhost/tests/misbehaving/plugin.h"

extern "C" void QUOBRELL_STDCALL AlignedSetup();
asm(".globl _AlignedSetup@0\n_AlignedSetup@0:\n"
    "  subl $12, %esp\n  xorps %xmm0, %xmm0\n  movaps %xmm0, (%esp)\n  addl $12, %esp\n  ret\n");

extern "C" const misbehaving::Misbehaviour misbehaving::Case{.setup = &AlignedSetup};
