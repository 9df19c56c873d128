// Takes 1 or 255 (a Boolean's true as some compilers write it) in IsOnline's
// AL for present.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

bool Present(std::uint32_t answer, std::int32_t /*channel*/)
{
    const std::uint32_t al = answer & 0xFFU;
    return al == 1 || al == 0xFF;
}

}  // namespace

extern "C" const Misbehaviour Case{.present = &Present};

}  // namespace misbehaving
