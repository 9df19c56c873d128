// Writes into InputLine's reply, which the plug-in may only read.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void OnReply(const Turn& turn)
{
    if (turn.reply != nullptr) {
        const_cast<char*>(turn.reply)[0] = 'X';  // NOLINT(cppcoreguidelines-pro-type-const-cast)
    }
}

}  // namespace

extern "C" const Misbehaviour Case{.onReply = &OnReply};

}  // namespace misbehaving
