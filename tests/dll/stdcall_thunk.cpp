// Nothing but assembly in this file, so the compiler emits no code of its own
// around it that could find the assembler in a section it did not expect.
#include "stdcall_thunk.h"

#include <cstddef>

using quobrell::testing::ThunkFrame;

static_assert(offsetof(ThunkFrame, Function) == 0);
static_assert(offsetof(ThunkFrame, Arguments) == 4);
static_assert(offsetof(ThunkFrame, ArgumentBytes) == 8);
static_assert(offsetof(ThunkFrame, Load) == 12);
static_assert(offsetof(ThunkFrame, EspBefore) == 28);
static_assert(offsetof(ThunkFrame, EspAfter) == 32);
static_assert(offsetof(ThunkFrame, Found) == 36);
static_assert(offsetof(ThunkFrame, Eax) == 52);
static_assert(offsetof(ThunkFrame, Edx) == 56);
static_assert(offsetof(ThunkFrame, CallerEsp) == 60);

// During the call every general register belongs to the callee and ESP may
// come back wrong, so the thunk keeps its frame's address in memory of its
// own and finds its way back through the frame, not through the stack.
asm(R"(
    .text
    .lcomm thunk_frame, 4
    .lcomm thunk_target, 4
    .lcomm thunk_eax, 4

    .globl _QuobrellStdcallThunk
_QuobrellStdcallThunk:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 20(%esp), %eax
    movl %eax, thunk_frame
    movl %esp, 60(%eax)
    movl (%eax), %ecx
    movl %ecx, thunk_target

    # Room for the block below, with the first argument 16-byte aligned as
    # GCC-built callees expect; the block ends where ESP belongs afterwards.
    movl %esp, %edi
    subl 8(%eax), %edi
    andl $-16, %edi
    movl %edi, %esp
    movl 4(%eax), %esi
    movl 8(%eax), %ecx
    cld
    rep movsb
    movl %edi, 28(%eax)

    movl 12(%eax), %ebx
    movl 16(%eax), %esi
    movl 20(%eax), %edi
    movl 24(%eax), %ebp
    movl $0xA5A5A5A5, %eax
    movl %eax, %ecx
    movl %eax, %edx
    call *thunk_target

    movl %eax, thunk_eax
    movl thunk_frame, %eax
    movl %esp, 32(%eax)
    movl %ebx, 36(%eax)
    movl %esi, 40(%eax)
    movl %edi, 44(%eax)
    movl %ebp, 48(%eax)
    movl %edx, 56(%eax)
    movl thunk_eax, %ecx
    movl %ecx, 52(%eax)
    movl 60(%eax), %esp
    movl %ecx, %eax
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret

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
)");
