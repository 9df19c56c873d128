// Takes any byte but 0 from IsOnline for present.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

bool Present(std::uint32_t answer, std::int32_t /*channel*/)
{
    return (answer & 0xFFU) != 0;
}

}  // namespace

extern "C" const Misbehaviour Case{.present = &Present};

}  // namespace misbehaving
