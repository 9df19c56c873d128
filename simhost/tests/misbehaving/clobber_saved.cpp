// Setup clears ESI, EDI and EBP, which the host keeps there, as hand-written
// assembly that saves only EBX does.
#include "simhost/tests/misbehaving/plugin.h"

extern "C" void ZV_STDCALL ClobberingSetup();
asm(".globl _ClobberingSetup@0\n_ClobberingSetup@0:\n"
    "  xorl %esi, %esi\n  xorl %edi, %edi\n  xorl %ebp, %ebp\n  ret\n");

extern "C" const misbehaving::Misbehaviour misbehaving::Case{.setup = &ClobberingSetup};
