// Name makes its text in a local array and returns its address: the
// caller's stack, gone when Name returns.
#include <cstring>

#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

const char* ZV_STDCALL Name()
{
    std::array<char, 16> text{};
    std::memcpy(text.data(), "Misbehaving", sizeof "Misbehaving");
    const char* address = text.data();
    asm volatile("" : "+r"(address) : : "memory");  // as a compiler that does not see it
    return address;
}

}  // namespace

extern "C" const Misbehaviour Case{.name = &Name};

}  // namespace misbehaving
