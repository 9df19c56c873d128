// Information's text is not valid code page 932.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

const char* ZV_STDCALL Information()
{
    return "Breaks \x81\x20 a rule";  // a lead byte without its trail
}

}  // namespace

extern "C" const Misbehaviour Case{.information = &Information};

}  // namespace misbehaving
