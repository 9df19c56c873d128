// Leaves work for later in a thread nobody waits for, still running when
// it is freed.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

DWORD WINAPI LateWork(void* /*unused*/)
{
    Sleep(1500);
    return 0;  // into code that is no longer there
}

void ZV_STDCALL Setup()
{
    CloseHandle(CreateThread(nullptr, 0, &LateWork, nullptr, 0, nullptr));
}

}  // namespace

extern "C" const Misbehaviour Case{.setup = &Setup};

}  // namespace misbehaving
