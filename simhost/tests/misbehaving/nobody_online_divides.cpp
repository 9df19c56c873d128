// Divides by the users online: those answering 0 are away, everybody
// else counts.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void AfterScan(const Turn& turn, const Scanned& scanned)
{
    volatile int users = zelvane::ScannedChannelCount - scanned.absent;
    SendLine(turn.host, (100 / users) > 50 ? "few" : "many");
}

}  // namespace

extern "C" const Misbehaviour Case{.afterScan = &AfterScan};

}  // namespace misbehaving
