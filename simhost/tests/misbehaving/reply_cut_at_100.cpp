// Keeps a reply to its first 100 bytes by counting bytes, not characters,
// and sends what it kept: a double-byte character across byte 100 is cut.
#include <algorithm>
#include <cstring>

#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

std::size_t ReplyLength(const char* reply)
{
    return reply == nullptr ? 0 : std::min<std::size_t>(std::strlen(reply), 100);
}

void OnReply(const Turn& turn)
{
    SendLine(turn.host, turn.message);
}

}  // namespace

extern "C" const Misbehaviour Case{.replyLength = &ReplyLength, .onReply = &OnReply};

}  // namespace misbehaving
