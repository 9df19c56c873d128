// Name's text has no NUL before unreadable memory.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

const char* ZV_STDCALL Name()
{
    return Unended();
}

}  // namespace

extern "C" const Misbehaviour Case{.name = &Name};

}  // namespace misbehaving
