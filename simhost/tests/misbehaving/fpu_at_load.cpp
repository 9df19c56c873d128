// Resets the FPU at load, as a runtime's start-up does.
#include "simhost/tests/misbehaving/plugin.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD reason, LPVOID /*reserved*/)
{
    if (reason == DLL_PROCESS_ATTACH) {
        asm volatile("fninit");
    }
    return TRUE;
}

extern "C" const misbehaving::Misbehaviour misbehaving::Case{};
