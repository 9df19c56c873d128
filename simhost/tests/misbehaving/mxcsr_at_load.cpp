// Resets MXCSR at load, as a runtime's start-up may.
#include "simhost/tests/misbehaving/plugin.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD reason, LPVOID /*reserved*/)
{
    if (reason == DLL_PROCESS_ATTACH) {
        const std::uint32_t defaults = 0x1F80;
        asm volatile("ldmxcsr %0" : : "m"(defaults));
    }
    return TRUE;
}

extern "C" const misbehaving::Misbehaviour misbehaving::Case{};
