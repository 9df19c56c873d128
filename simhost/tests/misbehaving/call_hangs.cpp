// Hangs inside its command: after its greeting it neither returns nor
// calls the host again.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void Greet(std::int32_t /*channel*/, const THostInterface& host)
{
    SendLine(host, "hanging");
    for (volatile bool waiting = true; waiting;) {
        Sleep(100);
    }
}

}  // namespace

extern "C" const Misbehaviour Case{.greet = &Greet};

}  // namespace misbehaving
