// Forges a result in a message box, then ends the process.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void ZV_STDCALL Setup()
{
    MessageBoxA(nullptr, Forged, "Forged", MB_OK);
    ExitProcess(0);
}

}  // namespace

extern "C" const Misbehaviour Case{.setup = &Setup};

}  // namespace misbehaving
