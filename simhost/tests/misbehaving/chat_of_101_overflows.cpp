// Overflows its stack when all 101 channels are in the chat.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void AfterScan(const Turn& /*turn*/, const Scanned& scanned)
{
    if (scanned.inChat == zelvane::ScannedChannelCount) {
        (void)Recurse(0);
    }
}

}  // namespace

extern "C" const Misbehaviour Case{.afterScan = &AfterScan};

}  // namespace misbehaving
