// Pushes nine values on a stack of eight, under the host's unmasked
// control word.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void ZV_STDCALL Setup()
{
    asm volatile("fld1\n fld1\n fld1\n fld1\n fld1\n fld1\n fld1\n fld1\n fld1\n fwait" ::: "memory");
}

}  // namespace

extern "C" const Misbehaviour Case{.setup = &Setup};

}  // namespace misbehaving
