#include "seh_call.h"

#include <windows.h>

namespace {

// The frame the assembly below pushes, at the address it puts in FS:[0].
// Windows reads the first two fields.
struct SehFrame {
    // cppcheck-suppress unusedStructMember ; read by Windows
    SehFrame* Next;
    // cppcheck-suppress unusedStructMember ; read by Windows
    void* Handler;
    std::uint32_t Resume;  // where the catch continues
    std::uint32_t Ebp;
};

}  // namespace

// Called by Windows with the exception; catches every one by resuming at
// the frame's own resume point with the exception code in EAX.
extern "C" EXCEPTION_DISPOSITION __cdecl QuobrellCatchingHandler(EXCEPTION_RECORD* record, void* frame,
                                                               CONTEXT* context, void* /*dispatcher*/)
{
    constexpr DWORD unwinding = 0x2 | 0x4;  // EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND
    if ((record->ExceptionFlags & unwinding) != 0) {
        return ExceptionContinueSearch;
    }
    const auto* seh = static_cast<const SehFrame*>(frame);
    context->Esp = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(frame));
    context->Ebp = seh->Ebp;
    context->Eip = seh->Resume;
    context->Eax = record->ExceptionCode;
    return ExceptionContinueExecution;
}

// cdecl (function, argument) -> exception code or 0. The resume point
// finds the frame at ESP, unlinks it and restores what it saved.
asm(R"(
    .text
    .globl _QuobrellCallCatchingSeh
_QuobrellCallCatchingSeh:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushl %ebp
    pushl $seh_resume
    pushl $_QuobrellCatchingHandler
    pushl %fs:0
    movl %esp, %fs:0
    pushl 12(%ebp)
    call *8(%ebp)
    addl $4, %esp
    xorl %eax, %eax
seh_resume:
    movl (%esp), %ecx
    movl %ecx, %fs:0
    addl $16, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");

extern "C" std::uint32_t QuobrellCallCatchingSeh(void (*function)(void*), void* argument);

std::uint32_t quobrell::testing::CallCatchingWindowsException(void (*function)(void*), void* argument)
{
    return QuobrellCallCatchingSeh(function, argument);
}
