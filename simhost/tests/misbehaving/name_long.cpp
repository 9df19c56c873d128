// Name's text ends, after more than a host may keep.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

const char* ZV_STDCALL Name()
{
    return Long<1000000>();
}

}  // namespace

extern "C" const Misbehaviour Case{.name = &Name};

}  // namespace misbehaving
