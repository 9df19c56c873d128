// Keeps the first record on a second Create for a channel.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

bool ReplacesRecord(std::size_t /*slot*/, const THostInterface& /*host*/)
{
    return false;
}

}  // namespace

extern "C" const Misbehaviour Case{.replacesRecord = &ReplacesRecord};

}  // namespace misbehaving
