// Information sets MXCSR's controls to their defaults.
#include "simhost/tests/misbehaving/plugin.h"

extern "C" const char* ZV_STDCALL DefaultingInformation();
asm(".globl _DefaultingInformation@0\n_DefaultingInformation@0:\n"
    "  pushl $0x1F80\n  ldmxcsr (%esp)\n  addl $4, %esp\n  jmp _KeptInformation@0\n");

extern "C" const misbehaving::Misbehaviour misbehaving::Case{.information = &DefaultingInformation};
