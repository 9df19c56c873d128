// Hangs in DllMain's attach: LoadLibrary never returns, and Windows'
// loader lock stays held by the loading thread.
#include "simhost/tests/misbehaving/plugin.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD reason, LPVOID /*reserved*/)
{
    if (reason == DLL_PROCESS_ATTACH) {
        for (volatile bool waiting = true; waiting;) {
            Sleep(100);
        }
    }
    return TRUE;
}

extern "C" const misbehaving::Misbehaviour misbehaving::Case{};
