// Exports more than the host's eight: harmless, the host never asks.
#include "plugin_base.h"

extern "C" {
std::uint32_t ZV_STDCALL Version()
{
    return 0x00010002;
}
std::int32_t ZV_STDCALL DllCanUnloadNow()
{
    return 0;
}
}

const reach::Hooks reach::CaseHooks{};
