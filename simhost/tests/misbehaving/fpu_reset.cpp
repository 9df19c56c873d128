// Name resets the x87 control word.
#include "simhost/tests/misbehaving/plugin.h"

extern "C" const char* ZV_STDCALL ResettingName();
asm(".globl _ResettingName@0\n_ResettingName@0:\n"
    "  fninit\n  jmp _KeptName@0\n");

extern "C" const misbehaving::Misbehaviour misbehaving::Case{.name = &ResettingName};
