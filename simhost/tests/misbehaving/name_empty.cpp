// Name's text is empty: the storage a C++ global's constructor fills, in a
// DLL built without the C runtime that would have run it.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

std::array<char, 16> Filled{};  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

const char* ZV_STDCALL Name()
{
    return Filled.data();
}

}  // namespace

extern "C" const Misbehaviour Case{.name = &Name};

}  // namespace misbehaving
