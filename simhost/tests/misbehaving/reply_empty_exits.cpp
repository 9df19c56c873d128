// Ends the process on an empty reply.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void OnReply(const Turn& turn)
{
    if (turn.reply != nullptr && turn.length == 0) {
        ExitProcess(7);
    }
}

}  // namespace

extern "C" const Misbehaviour Case{.onReply = &OnReply};

}  // namespace misbehaving
