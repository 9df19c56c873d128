// When nobody was reached, says so with the reply, read again long after.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void AfterScan(const Turn& turn, const Scanned& scanned)
{
    if (scanned.absent == zelvane::ScannedChannelCount && turn.reply != nullptr) {
        SendLine(turn.host, turn.reply[0] == '\0' ? "nobody" : "nobody got it");
    }
}

}  // namespace

extern "C" const Misbehaviour Case{.afterScan = &AfterScan};

}  // namespace misbehaving
