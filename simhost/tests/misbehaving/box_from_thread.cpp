// Shows a box from a thread of its own, found by name, as a plug-in
// loading its user interface late would show it.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

DWORD WINAPI ShowBox(void* /*unused*/)
{
    using MessageBoxProc = int(WINAPI*)(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
    const auto show = reinterpret_cast<MessageBoxProc>(
        reinterpret_cast<void*>(GetProcAddress(LoadLibraryA("user32.dll"), "MessageBoxA")));
    show(nullptr, "from a thread", "Thread", MB_OK);
    return 0;
}

void ZV_STDCALL Setup()
{
    HANDLE thread = CreateThread(nullptr, 0, &ShowBox, nullptr, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

}  // namespace

extern "C" const Misbehaviour Case{.setup = &Setup};

}  // namespace misbehaving
