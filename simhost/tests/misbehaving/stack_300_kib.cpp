// Call takes 300 KiB of stack for a moment: over the 256 KiB a call may take.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void ZV_STDCALL Call(std::int32_t channel)
{
    UseStack(300);
    KeptCall(channel);
}

}  // namespace

extern "C" const Misbehaviour Case{.call = &Call};

}  // namespace misbehaving
