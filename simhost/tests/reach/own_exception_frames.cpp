// Each Call raises an exception and handles it in a frame of its own on
// the thread's chain: nothing reaches the host.
#include <windows.h>

#include "plugin_base.h"

namespace {

EXCEPTION_DISPOSITION __cdecl Resume(EXCEPTION_RECORD* record, void* /*frame*/, CONTEXT* /*context*/,
                                     void* /*dispatcher*/)
{
    return record->ExceptionCode == 0xE0000001 ? ExceptionContinueExecution : ExceptionContinueSearch;
}

// As Windows reads it from FS:0; cppcheck sees no use of its members.
struct Registration {
    Registration* Next;  // cppcheck-suppress unusedStructMember
    void* Handler;       // cppcheck-suppress unusedStructMember
};

void Raises(std::int32_t channel)
{
    Registration frame{nullptr, reinterpret_cast<void*>(&Resume)};
    asm volatile("movl %%fs:0, %%eax\n\tmovl %%eax, (%0)\n\tmovl %0, %%fs:0" : : "r"(&frame) : "eax", "memory");
    RaiseException(0xE0000001, 0, 0, nullptr);
    asm volatile("movl (%0), %%eax\n\tmovl %%eax, %%fs:0" : : "r"(&frame) : "eax", "memory");
    if (reach::InTable(channel) && reach::Alive.at(static_cast<std::size_t>(channel))) {
        reach::Command(channel);
    }
}

}  // namespace

const reach::Hooks reach::CaseHooks{.Call = &Raises};
