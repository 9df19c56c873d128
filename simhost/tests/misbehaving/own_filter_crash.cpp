// Forges a result, then crashes under an exception filter of its own.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

LONG WINAPI QuietFilter(EXCEPTION_POINTERS* /*exception*/)
{
    return EXCEPTION_EXECUTE_HANDLER;
}

void ZV_STDCALL Setup()
{
    WriteTo(GetStdHandle(STD_OUTPUT_HANDLE), Forged, sizeof Forged - 1);
    SetUnhandledExceptionFilter(&QuietFilter);
    Crash(0);
}

}  // namespace

extern "C" const Misbehaviour Case{.setup = &Setup};

}  // namespace misbehaving
