// Sends a line longer than a host may keep.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void Greet(std::int32_t /*channel*/, const THostInterface& host)
{
    SendLine(host, Long<5000>());
}

}  // namespace

extern "C" const Misbehaviour Case{.greet = &Greet};

}  // namespace misbehaving
