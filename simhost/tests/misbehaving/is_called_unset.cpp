// IsCalled answers 1 before any Create: the table is not emptied until the
// first.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

std::uint8_t ZV_STDCALL IsCalled()
{
    return Started ? KeptIsCalled() : 1;
}

}  // namespace

extern "C" const Misbehaviour Case{.isCalled = &IsCalled};

}  // namespace misbehaving
