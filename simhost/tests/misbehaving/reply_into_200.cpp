// Copies the reply into a buffer of 200 bytes: a reply of 200 bytes or
// more runs over its frame, the return address included.
#include <cstring>

#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

__attribute__((noinline)) void Echo(const THostInterface& host, const char* reply)
{
    std::array<char, 200> line;  // NOLINT(cppcoreguidelines-pro-type-member-init): the copy fills it
    std::strcpy(line.data(), reply);  // NOLINT(clang-analyzer-security.insecureAPI.strcpy): the fault shown
    SendLine(host, line.data());
}

void OnReply(const Turn& turn)
{
    if (turn.reply != nullptr && std::strlen(turn.reply) < 256) {
        Echo(turn.host, turn.reply);
    }
}

}  // namespace

extern "C" const Misbehaviour Case{.onReply = &OnReply};

}  // namespace misbehaving
