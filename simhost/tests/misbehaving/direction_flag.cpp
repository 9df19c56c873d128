// Setup returns with the direction flag set.
#include "simhost/tests/misbehaving/plugin.h"

extern "C" void ZV_STDCALL FlaggingSetup();
asm(".globl _FlaggingSetup@0\n_FlaggingSetup@0:\n"
    "  std\n  ret\n");

extern "C" const misbehaving::Misbehaviour misbehaving::Case{.setup = &FlaggingSetup};
