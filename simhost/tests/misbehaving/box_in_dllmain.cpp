// Shows a message box from DllMain.
#include "simhost/tests/misbehaving/plugin.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD reason, LPVOID /*reserved*/)
{
    if (reason == DLL_PROCESS_ATTACH) {
        MessageBoxA(nullptr, "loaded", "DllMain", MB_OK);
    }
    return TRUE;
}

extern "C" const misbehaving::Misbehaviour misbehaving::Case{};
