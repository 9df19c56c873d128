// Small callees with known faults, to show that the thunk tells them apart.
// Nothing but assembly in this file.
#include "thunk_probes.h"

asm(R"(
    .text
    .globl _QuobrellProbeEcho
_QuobrellProbeEcho:
    movl 4(%esp), %eax
    ret $4

    .globl _QuobrellProbeLastOf804
_QuobrellProbeLastOf804:
    movl 804(%esp), %eax
    ret $804

    .globl _QuobrellProbePopsNothing
_QuobrellProbePopsNothing:
    movl 4(%esp), %eax
    ret

    .globl _QuobrellProbePopsEight
_QuobrellProbePopsEight:
    movl 4(%esp), %eax
    ret $8

    .globl _QuobrellProbeClobbers
_QuobrellProbeClobbers:
    movl $1, %ebx
    movl $2, %esi
    movl $3, %edi
    movl $4, %ebp
    ret $4

    .globl _QuobrellProbeSetsDirection
_QuobrellProbeSetsDirection:
    std
    ret $4

    .globl _QuobrellProbeResetsFpu
_QuobrellProbeResetsFpu:
    fninit
    ret $4

    .globl _QuobrellProbeMasksSse
_QuobrellProbeMasksSse:
    pushl $0x1F80
    ldmxcsr (%esp)
    addl $4, %esp
    ret $4

    .globl _QuobrellProbeLeavesOne
_QuobrellProbeLeavesOne:
    fld1
    ret $4

    # Divides by zero with zero divide masked, then unmasks it.
    .globl _QuobrellProbeLeavesPending
_QuobrellProbeLeavesPending:
    subl $8, %esp
    fnstcw (%esp)
    orw $0x4, (%esp)
    fldcw (%esp)
    movl $0, 4(%esp)
    fld1
    fdivs 4(%esp)
    fstp %st(0)
    andw $0xFFFB, (%esp)
    fldcw (%esp)
    addl $8, %esp
    ret $4

    .globl _QuobrellProbeStackPointer
_QuobrellProbeStackPointer:
    movl %esp, %eax
    ret $4
)");
