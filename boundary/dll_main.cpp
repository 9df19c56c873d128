// The Windows edge of the library: what its entry point does, the error box
// and the heap behind new and delete.
#include <windows.h>

#include <new>

#include "exports.h"

// Called by the entry point, the kit's (kit/runtime/dll_entry.c), once the
// library is attached to a process.
extern "C" void ZvAttach()
{
    quobrell::EmptyInstances();
}

void quobrell::ShowStopError(const char* text, const char* caption) noexcept
{
    MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONSTOP);
}

// The instances are the only allocations, taken from the process heap: the
// DLL links no C runtime, and the heap functions are in every Windows.
// Only the nothrow form of new is ever used, so the plain one is not
// replaced; nothing is linked that would call it.
// NOLINTBEGIN(cppcoreguidelines-owning-memory,cert-dcl54-cpp)
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept
{
    return HeapAlloc(GetProcessHeap(), 0, size == 0 ? 1 : size);
}

void operator delete(void* p) noexcept
{
    if (p != nullptr) {
        HeapFree(GetProcessHeap(), 0, p);
    }
}

void operator delete(void* p, std::size_t /*size*/) noexcept
{
    operator delete(p);
}

// The tag new (std::nothrow) passes; the runtime that would define it is not
// linked.
const std::nothrow_t std::nothrow{};  // NOLINT(cert-dcl58-cpp)
// NOLINTEND(cppcoreguidelines-owning-memory,cert-dcl54-cpp)
