// Each Call raises an exception and handles it in a frame of its own on
// the thread's chain: nothing reaches the host.
#include "simhost/tests/misbehaving/unusual.h"

namespace misbehaving {
namespace {

void ZV_STDCALL Raises(std::int32_t channel)
{
    unusual::RaiseAndHandle();
    KeptCall(channel);
}

}  // namespace

extern "C" const Misbehaviour Case{.call = &Raises};

}  // namespace misbehaving
