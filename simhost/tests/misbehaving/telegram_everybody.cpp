// Sends to every channel without asking who is online: lets the host sort
// out who is there.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

Scanned Scan(const Turn& turn)
{
    for (std::int32_t other = 0; other <= KeptLastChannel(turn); ++other) {
        SendTelegram(turn.host, other, turn.message);
    }
    return Scanned{};
}

}  // namespace

extern "C" const Misbehaviour Case{.scan = &Scan};

}  // namespace misbehaving
