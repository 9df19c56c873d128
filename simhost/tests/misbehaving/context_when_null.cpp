// The branch for a null reply, seldom taken, sends with another entry's
// context.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void OnReply(const Turn& turn)
{
    if (turn.reply == nullptr) {
        EntryProc<zelvane::TSendLineProc>(turn.host, Entry::SendLine)(ContextOf(turn.host, Entry::InputLine),
                                                                       "no reply");
    }
}

}  // namespace

extern "C" const Misbehaviour Case{.onReply = &OnReply};

}  // namespace misbehaving
