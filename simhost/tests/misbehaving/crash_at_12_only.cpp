// Setup crashes only when entered with ESP at 12 mod 16, as code built for
// another alignment may: a call made again at any other alignment returns.
#include "simhost/tests/misbehaving/plugin.h"

extern "C" void ZV_STDCALL CrashAt12Setup();
asm(".globl _CrashAt12Setup@0\n_CrashAt12Setup@0:\n"
    "  movl %esp, %eax\n  andl $15, %eax\n  cmpl $12, %eax\n  jne 1f\n"
    "  xorl %eax, %eax\n  movl (%eax), %eax\n"
    "1:\n  ret\n");

extern "C" const misbehaving::Misbehaviour misbehaving::Case{.setup = &CrashAt12Setup};
