// Information hands back a buffer that each Call writes over with its
// own state: a host that keeps the address shows something else.
#include <cstring>

#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

std::array<char, 32> Text{};  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

const char* ZV_STDCALL Information()
{
    std::memcpy(Text.data(), "Idle", sizeof "Idle");
    return Text.data();
}

void Greet(std::int32_t /*channel*/, const THostInterface& host)
{
    std::memcpy(Text.data(), "Busy", sizeof "Busy");
    SendLine(host, "hello");
}

}  // namespace

extern "C" const Misbehaviour Case{.information = &Information, .greet = &Greet};

}  // namespace misbehaving
