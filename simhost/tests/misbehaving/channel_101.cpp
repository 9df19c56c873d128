// Scans one channel more than the host has.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

std::int32_t LastChannel(const Turn& /*turn*/)
{
    return 101;
}

}  // namespace

extern "C" const Misbehaviour Case{.lastChannel = &LastChannel};

}  // namespace misbehaving
