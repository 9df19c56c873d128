// Call takes 1280 KiB of stack for a moment: past the 1 MiB a host's thread has.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void ZV_STDCALL Call(std::int32_t channel)
{
    UseStack(1280);
    KeptCall(channel);
}

}  // namespace

extern "C" const Misbehaviour Case{.call = &Call};

}  // namespace misbehaving
