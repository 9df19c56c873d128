// Name returns a buffer on its own stack: right when read at once, gone
// once anything else has run.
#include <array>
#include <cstring>

#include "plugin_base.h"

namespace {

__attribute__((noinline)) const char* LocalName()
{
    std::array<char, 32> text{};
    std::memcpy(text.data(), "Local name", sizeof "Local name");
    const char* at = text.data();
    asm volatile("" : "+r"(at) : : "memory");  // the compiler may not see it escape
    return at;
}

}  // namespace

const reach::Hooks reach::CaseHooks{.Name = &LocalName};
