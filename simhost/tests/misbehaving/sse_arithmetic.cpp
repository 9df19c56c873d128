// Information computes 1/3 in SSE: an inexact result, which sets MXCSR's
// precision flag and breaks no rule.
#include "simhost/tests/misbehaving/plugin.h"

extern "C" const char* ZV_STDCALL DividingInformation();
asm(".globl _DividingInformation@0\n_DividingInformation@0:\n"
    "  pushl $0x40400000\n  pushl $0x3F800000\n  movss (%esp), %xmm0\n  divss 4(%esp), %xmm0\n"
    "  addl $8, %esp\n  jmp _KeptInformation@0\n");

extern "C" const misbehaving::Misbehaviour misbehaving::Case{.information = &DividingInformation};
