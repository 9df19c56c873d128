// Shows message boxes without end.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void ZV_STDCALL Setup()
{
    for (;;) {
        MessageBoxA(nullptr, "again", "Flood", MB_OK);
    }
}

}  // namespace

extern "C" const Misbehaviour Case{.setup = &Setup};

}  // namespace misbehaving
