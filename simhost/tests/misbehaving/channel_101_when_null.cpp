// The branch for a null reply, seldom taken, scans one channel too many.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

std::int32_t LastChannel(const Turn& turn)
{
    return turn.reply == nullptr ? 101 : zelvane::LastScannedChannel;
}

}  // namespace

extern "C" const Misbehaviour Case{.lastChannel = &LastChannel};

}  // namespace misbehaving
