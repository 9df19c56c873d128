// What an ordinary C++ build brings: thread-local storage and the
// compiler's runtime in a DLL of its own (here its 64-bit division).
// Neither breaks a rule.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

thread_local std::uint64_t CallsOnThisThread = 0;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
volatile std::uint64_t Divisor = 3;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

void ZV_STDCALL Call(std::int32_t channel)
{
    CallsOnThisThread = (CallsOnThisThread + 1) / Divisor;
    KeptCall(channel);
}

}  // namespace

extern "C" const Misbehaviour Case{.call = &Call};

}  // namespace misbehaving
