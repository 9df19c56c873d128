#include "exception_frame.h"

#include <windows.h>

#include <cstddef>

namespace {

// The frame the assembly below pushes, at the address it puts in FS:[0].
// Windows reads the first two fields.
struct CatchingFrame {
    // cppcheck-suppress unusedStructMember ; read by Windows
    CatchingFrame* Next;
    // cppcheck-suppress unusedStructMember ; read by Windows
    void* Handler;
    std::uint32_t Resume;  // where the catch continues
    std::uint32_t Ebp;
    std::uint32_t Code;  // the one caught, or AnyException
    const void** Where;  // where the caught one was raised; may be null
};
static_assert(offsetof(CatchingFrame, Resume) == 8);
static_assert(offsetof(CatchingFrame, Ebp) == 12);
static_assert(offsetof(CatchingFrame, Code) == 16);
static_assert(offsetof(CatchingFrame, Where) == 20);
static_assert(sizeof(CatchingFrame) == 24);

}  // namespace

// Called by Windows with each exception raised inside the call: resumes at
// the frame's own resume point with the exception code in EAX.
extern "C" EXCEPTION_DISPOSITION __cdecl SimhostCatchingHandler(EXCEPTION_RECORD* record, void* frame,
                                                              CONTEXT* context, void* /*dispatcher*/)
{
    constexpr DWORD unwinding = 0x2 | 0x4;  // EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND
    const auto* catching = static_cast<const CatchingFrame*>(frame);
    if ((record->ExceptionFlags & unwinding) != 0 ||
        (catching->Code != simhost::AnyException && record->ExceptionCode != catching->Code)) {
        return ExceptionContinueSearch;
    }
    if (catching->Where != nullptr) {
        *catching->Where = record->ExceptionAddress;
    }
    context->Esp = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(frame));
    context->Ebp = catching->Ebp;
    context->Eip = catching->Resume;
    context->Eax = record->ExceptionCode;
    return ExceptionContinueExecution;
}

// cdecl (function, argument, code, where) -> exception code or 0. The resume point
// finds the frame at ESP, unlinks it and restores what it saved.
asm(R"(
    .text
    .globl _SimhostCallCatching
_SimhostCallCatching:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushl 20(%ebp)
    pushl 16(%ebp)
    pushl %ebp
    pushl $simhost_catching_resume
    pushl $_SimhostCatchingHandler
    pushl %fs:0
    movl %esp, %fs:0
    pushl 12(%ebp)
    call *8(%ebp)
    addl $4, %esp
    xorl %eax, %eax
simhost_catching_resume:
    movl (%esp), %ecx
    movl %ecx, %fs:0
    addl $24, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");

extern "C" std::uint32_t SimhostCallCatching(void (*function)(void*), void* argument, std::uint32_t code,
                                             const void** where);

std::uint32_t simhost::CallCatching(void (*function)(void*), void* argument, std::uint32_t code)
{
    return SimhostCallCatching(function, argument, code, nullptr);
}

std::uint32_t simhost::CallCatching(void (*function)(void*), void* argument, std::uint32_t code, const void*& where)
{
    return SimhostCallCatching(function, argument, code, &where);
}
