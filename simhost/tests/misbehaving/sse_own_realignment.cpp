// Aligned SSE on its own stack frame, realigned on entry whatever ESP the
// host calls with: correct at every alignment.
#include "simhost/tests/misbehaving/unusual.h"

namespace misbehaving {
namespace {

void ZV_STDCALL Aligned(std::int32_t channel)
{
    if (unusual::AlignedSum() == 8) {
        KeptCall(channel);
    }
}

}  // namespace

extern "C" const Misbehaviour Case{.call = &Aligned};

}  // namespace misbehaving
