// IsCalled looks at slots 0..98: an instance on channel 99 alone is missed.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

std::uint8_t ZV_STDCALL AnyButTheLast()
{
    return std::any_of(Alive.begin(), Alive.end() - 1, [](bool alive) { return alive; }) ? 1 : 0;
}

}  // namespace

extern "C" const Misbehaviour Case{.isCalled = &AnyButTheLast};

}  // namespace misbehaving
