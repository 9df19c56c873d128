// On a second Create, waits for a Free that cannot come.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

bool ReplacesRecord(std::size_t slot, const THostInterface& host)
{
    while (Alive.at(slot)) {
        SendLine(host, "still here");
    }
    return true;
}

}  // namespace

extern "C" const Misbehaviour Case{.replacesRecord = &ReplacesRecord};

}  // namespace misbehaving
