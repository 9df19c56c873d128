// Ends the process as a Visual C++ runtime ends one whose stack cookie was
// overrun: past every exception filter.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void ZV_STDCALL Setup()
{
    TerminateProcess(GetCurrentProcess(), 0xC0000409);
}

}  // namespace

extern "C" const Misbehaviour Case{.setup = &Setup};

}  // namespace misbehaving
