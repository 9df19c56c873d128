// Setup never returns.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void ZV_STDCALL Setup()
{
    for (volatile bool waiting = true; waiting;) {
    }
}

}  // namespace

extern "C" const Misbehaviour Case{.setup = &Setup};

}  // namespace misbehaving
