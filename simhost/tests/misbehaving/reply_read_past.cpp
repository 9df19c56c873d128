// Looks one byte further into the reply than it keeps.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

std::size_t ReplyLength(const char* reply)
{
    std::size_t length = 0;
    while (reply != nullptr && length < 256 && reply[length] != '\0') {
        ++length;
    }
    return length > 255 ? 255 : length;
}

}  // namespace

extern "C" const Misbehaviour Case{.replyLength = &ReplyLength};

}  // namespace misbehaving
