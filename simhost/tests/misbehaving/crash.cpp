// Crashes in Call.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void ZV_STDCALL Call(std::int32_t channel)
{
    Crash(channel);
}

}  // namespace

extern "C" const Misbehaviour Case{.call = &Call};

}  // namespace misbehaving
