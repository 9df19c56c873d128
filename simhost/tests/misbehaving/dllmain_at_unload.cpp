// Says goodbye from DllMain when it is unloaded, through the record of the
// last Create.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
THostInterface Last{};
bool Any = false;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

void* ZV_STDCALL KeepsLast(std::int32_t channel, THostInterface host)
{
    Last = host;
    Any = true;
    return KeptCreate(channel, host);
}

}  // namespace

extern "C" const Misbehaviour Case{.create = &KeepsLast};

}  // namespace misbehaving

extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD reason, LPVOID /*reserved*/)
{
    if (reason == DLL_PROCESS_DETACH && misbehaving::Any) {
        misbehaving::SendLine(misbehaving::Last, "goodbye");
    }
    return TRUE;
}
