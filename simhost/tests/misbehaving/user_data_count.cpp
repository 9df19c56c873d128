// Trusts the handle's count: one longer than its field ends the run.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void OnUser(const TUserData& user, std::int32_t channel)
{
    if (user.Handle.Length > 15) {
        Crash(channel);
    }
}

}  // namespace

extern "C" const Misbehaviour Case{.onUser = &OnUser};

}  // namespace misbehaving
