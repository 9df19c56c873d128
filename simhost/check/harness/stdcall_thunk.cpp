// Nothing but assembly in this file, so the compiler emits no code of its own
// around it that could find the assembler in a section it did not expect.
#include "simhost/check/harness/stdcall_thunk.h"

#include <cstddef>

using quobrell::thunk::ThunkFrame;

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
static_assert(offsetof(ThunkFrame, FpuControl) == 64);
static_assert(offsetof(ThunkFrame, FpuControlFound) == 68);
static_assert(offsetof(ThunkFrame, Mxcsr) == 72);
static_assert(offsetof(ThunkFrame, MxcsrFound) == 76);
static_assert(offsetof(ThunkFrame, Controls) == 80);
static_assert(offsetof(ThunkFrame, EflagsFound) == 84);
static_assert(offsetof(ThunkFrame, CallerFpuControl) == 88);
static_assert(offsetof(ThunkFrame, CallerMxcsr) == 92);
static_assert(offsetof(ThunkFrame, StackSkew) == 96);
static_assert(offsetof(ThunkFrame, FpuStatusFound) == 100);
static_assert(offsetof(ThunkFrame, FpuTagFound) == 104);
static_assert(sizeof(ThunkFrame) == 108);

// During the call every general register belongs to the callee and ESP may
// come back wrong, so the thunk keeps its frame's address in memory of its
// own and finds its way back through the frame, not through the stack.
// Pending x87 exceptions are cleared before unmasked control words are
// loaded and after the callee's state is read, or the next instruction of
// the caller's would raise them; that state is read with non-waiting
// instructions only, and fnstenv masks every exception, so the control
// word is loaded again after it. With the caller's controls put back, what
// the callee left on the x87 stack is emptied too.
asm(R"(
    .text
    .lcomm thunk_frame, 4
    .lcomm thunk_target, 4
    .lcomm thunk_eax, 4
    .lcomm thunk_fpu_environment, 28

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
    # GCC-built callees expect, less the skew asked for (a Delphi host
    # gives any of the four); the block ends where ESP belongs afterwards.
    movl %esp, %edi
    subl 8(%eax), %edi
    andl $-16, %edi
    subl 96(%eax), %edi
    movl %edi, %esp
    movl 4(%eax), %esi
    movl 8(%eax), %ecx
    cld
    rep movsb
    movl %edi, 28(%eax)

    testl $1, 80(%eax)
    jz 1f
    fnstcw 88(%eax)
    fnclex
    fldcw 64(%eax)
1:  testl $2, 80(%eax)
    jz 2f
    stmxcsr 92(%eax)
    ldmxcsr 72(%eax)
2:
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
    pushfl
    popl %ecx
    movl %ecx, 84(%eax)
    cld
    fnstenv thunk_fpu_environment
    movzwl thunk_fpu_environment, %ecx
    movl %ecx, 68(%eax)
    movzwl thunk_fpu_environment+4, %ecx
    movl %ecx, 100(%eax)
    movzwl thunk_fpu_environment+8, %ecx
    movl %ecx, 104(%eax)
    fnclex
    fldcw thunk_fpu_environment
    testl $2, 80(%eax)
    jz 3f
    stmxcsr 76(%eax)
    ldmxcsr 92(%eax)
3:  testl $1, 80(%eax)
    jz 4f
    fninit
    fldcw 88(%eax)
4:  movl 52(%eax), %eax
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");
