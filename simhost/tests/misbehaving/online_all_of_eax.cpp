// Takes the whole of EAX of IsOnline's answer as an index.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

bool Present(std::uint32_t answer, std::int32_t channel)
{
    if (answer > 0xFF) {
        Crash(channel);
    }
    return (answer & 0xFFU) == 1;
}

}  // namespace

extern "C" const Misbehaviour Case{.present = &Present};

}  // namespace misbehaving
