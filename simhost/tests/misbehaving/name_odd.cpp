// Name has markup, a terminal's escape and more than a quoted text's 60
// columns: valid code page 932 all the same.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

const char* ZV_STDCALL Name()
{
    return "<b>&'Odd'</b> \x1b[31mred\x7f and words enough to pass the sixty columns of a quote";
}

}  // namespace

extern "C" const Misbehaviour Case{.name = &Name};

}  // namespace misbehaving
