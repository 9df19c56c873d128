// Name returns a buffer on its own stack: right when read at once, gone
// once anything else has run.
#include <cstring>

#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

const char* ZV_STDCALL LocalName()
{
    std::array<char, 32> text{};
    std::memcpy(text.data(), "Local name", sizeof "Local name");
    const char* at = text.data();
    asm volatile("" : "+r"(at) : : "memory");  // the compiler may not see it escape
    return at;
}

}  // namespace

extern "C" const Misbehaviour Case{.name = &LocalName};

}  // namespace misbehaving
