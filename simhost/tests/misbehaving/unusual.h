// Correct in unusual ways, for the cases that are: instances in pages of
// their own, an exception frame of the plug-in's own on the thread's chain,
// aligned SSE on a frame realigned on entry. In a header, so that only the
// plug-ins that do these hold them.
#pragma once

#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving::unusual {

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
inline std::array<THostInterface*, zelvane::InstanceCount> Pages{};

// Each instance in pages of its own from VirtualAlloc, released in Free.
inline void* ZV_STDCALL CreateInPages(std::int32_t channel, THostInterface host)
{
    if (!InTable(channel)) {
        return KeptCreate(channel, host);
    }
    THostInterface*& page = Pages.at(static_cast<std::size_t>(channel));
    if (page == nullptr) {
        page = static_cast<THostInterface*>(VirtualAlloc(nullptr, sizeof host, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        if (page == nullptr) {
            return nullptr;
        }
    }
    *page = host;
    KeptCreate(channel, host);
    return page;
}

inline void ZV_STDCALL FreeInPages(std::int32_t channel)
{
    if (InTable(channel)) {
        THostInterface*& page = Pages.at(static_cast<std::size_t>(channel));
        if (page != nullptr) {
            VirtualFree(page, 0, MEM_RELEASE);
            page = nullptr;
        }
    }
    KeptFree(channel);
}

// As Windows reads it from FS:0; cppcheck sees no use of its members.
struct Registration {
    void* Next;     // cppcheck-suppress unusedStructMember
    void* Handler;  // cppcheck-suppress unusedStructMember
};

inline EXCEPTION_DISPOSITION __cdecl ResumeRaised(EXCEPTION_RECORD* record, void* /*frame*/, CONTEXT* /*context*/,
                                                  void* /*dispatcher*/)
{
    return record->ExceptionCode == 0xE0000001 ? ExceptionContinueExecution : ExceptionContinueSearch;
}

// Raises an exception and handles it in a frame of its own: nothing
// reaches the host.
inline void RaiseAndHandle()
{
    Registration frame{nullptr, reinterpret_cast<void*>(&ResumeRaised)};  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
    asm volatile("movl %%fs:0, %%eax\n\tmovl %%eax, (%0)\n\tmovl %0, %%fs:0" : : "r"(&frame) : "eax", "memory");
    RaiseException(0xE0000001, 0, 0, nullptr);
    asm volatile("movl (%0), %%eax\n\tmovl %%eax, %%fs:0" : : "r"(&frame) : "eax", "memory");
}

// Points EAX at a readable byte and has the faulting instruction run again.
inline EXCEPTION_DISPOSITION __cdecl Recover(EXCEPTION_RECORD* record, void* /*frame*/, CONTEXT* context,
                                             void* /*dispatcher*/)
{
    static const char readable = 'r';
    if (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION) {
        return ExceptionContinueSearch;
    }
    context->Eax = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(&readable));  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
    return ExceptionContinueExecution;
}

// Reads through a null pointer under a frame of its own, as a plug-in
// probing memory does: 'r' once recovered.
__attribute__((noinline)) inline char ProbeNull()
{
    Registration frame{nullptr, reinterpret_cast<void*>(&Recover)};  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
    char seen = 0;
    asm volatile("movl %%fs:0, %%eax\n\t"
                 "movl %%eax, (%1)\n\t"
                 "movl %1, %%fs:0\n\t"
                 "xorl %%eax, %%eax\n\t"
                 "movb (%%eax), %0\n\t"
                 "movl (%1), %%eax\n\t"
                 "movl %%eax, %%fs:0"
                 : "=&q"(seen)
                 : "r"(&frame)
                 : "eax", "memory");
    return seen;
}

// SSE on a 16-byte aligned local (movaps faults unless it is), whatever
// alignment the host calls with: 8.
__attribute__((force_align_arg_pointer, noinline, target("sse2"))) inline int AlignedSum()
{
    alignas(16) std::array<float, 4> values{1.0F, 2.0F, 3.0F, 4.0F};
    asm volatile("movaps (%0), %%xmm0\n\taddps %%xmm0, %%xmm0\n\tmovaps %%xmm0, (%0)" : : "r"(values.data())
                 : "xmm0", "memory");
    return static_cast<int>(values[3]);
}

}  // namespace misbehaving::unusual
