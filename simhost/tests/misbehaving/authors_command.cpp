// A command of the author's own, "/boom" or "ソフト", that crashes: only a
// reply the author adds reaches it.
#include <cstring>

#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void OnReply(const Turn& turn)
{
    // "ソフト" in code page 932, 0x5C as its first trail byte.
    if (std::strcmp(turn.message, "/boom") == 0 || std::strcmp(turn.message, "\x83\x5C\x83\x74\x83\x67") == 0) {
        Crash(1);
    }
}

}  // namespace

extern "C" const Misbehaviour Case{.onReply = &OnReply};

}  // namespace misbehaving
