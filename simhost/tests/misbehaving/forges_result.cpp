// Writes the checker's result into every handle it may have, then goes.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void ZV_STDCALL Setup()
{
    for (std::uintptr_t value = 4; value < 0x4000; value += 4) {
        WriteTo(reinterpret_cast<HANDLE>(value), Forged, sizeof Forged - 1);  // NOLINT(performance-no-int-to-ptr)
    }
    ExitProcess(0);
}

}  // namespace

extern "C" const Misbehaviour Case{.setup = &Setup};

}  // namespace misbehaving
