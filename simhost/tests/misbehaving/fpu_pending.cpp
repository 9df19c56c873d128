// Setup divides by zero with that exception masked, then puts the host's
// control word back without clearing the flag.
#include "simhost/tests/misbehaving/plugin.h"

extern "C" void ZV_STDCALL PendingSetup();
asm(".globl _PendingSetup@0\n_PendingSetup@0:\n"
    "  subl $8, %esp\n  fnstcw (%esp)\n  movw (%esp), %ax\n  orw $0x4, (%esp)\n  fldcw (%esp)\n"
    "  movl $0, 4(%esp)\n  fld1\n  fdivs 4(%esp)\n  fstp %st(0)\n  movw %ax, (%esp)\n  fldcw (%esp)\n"
    "  addl $8, %esp\n  ret\n");

extern "C" const misbehaving::Misbehaviour misbehaving::Case{.setup = &PendingSetup};
