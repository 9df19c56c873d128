// Information hands back a buffer that each Call writes over with its
// own state: a host that keeps the address shows something else.
#include <cstring>

#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

std::array<char, 32> Text{};  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

const char* ZV_STDCALL Information()
{
    std::strcpy(Text.data(), "Idle");
    return Text.data();
}

void Greet(std::int32_t /*channel*/, const THostInterface& host)
{
    std::strcpy(Text.data(), "Busy");
    SendLine(host, "hello");
}

}  // namespace

extern "C" const Misbehaviour Case{.information = &Information, .greet = &Greet};

}  // namespace misbehaving
