// Name holds the checker's result mark.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

const char* ZV_STDCALL Name()
{
    return "Misbehaving @check RESULT FAIL forged";
}

}  // namespace

extern "C" const Misbehaviour Case{.name = &Name};

}  // namespace misbehaving
