// The Windows edge of the library: its entry point and the error box.
#include <windows.h>

#include <cstdlib>
#include <new>

#include "exports.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD reason, LPVOID /*reserved*/)
{
    // Runs after the C runtime has started. Threads coming and going and the
    // library's detach need nothing from the plug-in, and loading never
    // fails on its account.
    if (reason == DLL_PROCESS_ATTACH) {
        quobrell::EmptyInstances();
    }
    return TRUE;
}

void quobrell::ShowStopError(const char* text, const char* caption) noexcept
{
    MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONSTOP);
}

// The instances are the only allocations. These replace the runtime's
// versions, which would bring its exception machinery and thread library
// into a DLL that throws nothing. Only the nothrow form of new is ever
// used, so the plain one is not replaced.
// NOLINTBEGIN(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory,cert-dcl54-cpp)
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept
{
    return std::malloc(size == 0 ? 1 : size);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t /*size*/) noexcept
{
    std::free(p);
}
// NOLINTEND(cppcoreguidelines-no-malloc,cppcoreguidelines-owning-memory,cert-dcl54-cpp)
