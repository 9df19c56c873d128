// Nothing but assembly in this file, as in the thunk's.
#include "simhost/check/harness/entry_stubs.h"

#include <cstddef>

static_assert(offsetof(simhost::check::EntryState, Eflags) == 0);
static_assert(offsetof(simhost::check::EntryState, FpuControl) == 4);
static_assert(offsetof(simhost::check::EntryState, Mxcsr) == 8);
static_assert(offsetof(simhost::check::EntryState, HasSse) == 12);
static_assert(sizeof(simhost::check::EntryState) == 16);
static_assert(simhost::check::EntryStubCount == 24);

// The flags are read before anything changes them; the stub uses the
// plug-in's stack for one word only, below its ESP, as a call does.
asm(R"(
    .bss
    .globl _QuobrellEntryState
    .p2align 2
_QuobrellEntryState:
    .space 16
    .globl _QuobrellEntryTargets
_QuobrellEntryTargets:
    .space 96

    .text
    .irp n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23
_QuobrellEntryStub\n:
    pushfl
    popl _QuobrellEntryState
    cld
    fnstcw _QuobrellEntryState+4
    testl $1, _QuobrellEntryState+12
    jz 1f
    stmxcsr _QuobrellEntryState+8
1:  jmp *_QuobrellEntryTargets+4*\n
    .endr

    .section .rdata,"dr"
    .globl _QuobrellEntryStubs
    .p2align 2
_QuobrellEntryStubs:
    .irp n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23
    .long _QuobrellEntryStub\n
    .endr
    .text
)");
