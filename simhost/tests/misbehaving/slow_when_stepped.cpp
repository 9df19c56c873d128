// Quick work, slow only when stepped: some 90,000 instructions in Setup,
// none a host call.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void ZV_STDCALL Setup()
{
    for (std::uint32_t k = 0; k < 30000; ++k) {
        asm volatile("" ::: "memory");
    }
}

}  // namespace

extern "C" const Misbehaviour Case{.setup = &Setup};

}  // namespace misbehaving
