// Releases InputLine's reply, which is the host's, with HeapFree.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void OnReply(const Turn& turn)
{
    if (turn.reply != nullptr) {
        HeapFree(GetProcessHeap(), 0, const_cast<char*>(turn.reply));  // NOLINT(cppcoreguidelines-pro-type-const-cast)
    }
}

}  // namespace

extern "C" const Misbehaviour Case{.onReply = &OnReply};

}  // namespace misbehaving
