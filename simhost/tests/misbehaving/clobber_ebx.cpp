// Setup clears EBX, which the host keeps there.
#include "simhost/tests/misbehaving/plugin.h"

extern "C" void ZV_STDCALL ClobberingSetup();
asm(".globl _ClobberingSetup@0\n_ClobberingSetup@0:\n"
    "  xorl %ebx, %ebx\n  ret\n");

extern "C" const misbehaving::Misbehaviour misbehaving::Case{.setup = &ClobberingSetup};
