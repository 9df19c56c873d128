// Exports more than the host's eight: harmless, the host never asks.
#include "simhost/tests/misbehaving/plugin.h"

extern "C" {
std::uint32_t ZV_STDCALL Version()
{
    return 0x00010002;
}
HRESULT WINAPI DllCanUnloadNow()  // as windows.h declares it
{
    return S_OK;
}
}

extern "C" const misbehaving::Misbehaviour misbehaving::Case{};
