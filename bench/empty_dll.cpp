// Nothing but an entry point: what loading any DLL built like Quobrell.dll
// costs, to set its load time against.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD /*reason*/, LPVOID /*reserved*/)
{
    return TRUE;
}
