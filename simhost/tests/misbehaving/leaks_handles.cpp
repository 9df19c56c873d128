// Opens an event in every Call and never closes it.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void OnReply(const Turn& /*turn*/)
{
    // cppcheck-suppress leakReturnValNotUsed ; never closed is the harm
    CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

}  // namespace

extern "C" const Misbehaviour Case{.onReply = &OnReply};

}  // namespace misbehaving
