// Name leaves a value on the x87 stack.
#include "simhost/tests/misbehaving/plugin.h"

extern "C" const char* ZV_STDCALL UnpoppedName();
asm(".globl _UnpoppedName@0\n_UnpoppedName@0:\n"
    "  fld1\n  jmp _KeptName@0\n");

extern "C" const misbehaving::Misbehaviour misbehaving::Case{.name = &UnpoppedName};
