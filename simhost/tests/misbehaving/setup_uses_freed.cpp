// Setup says it is done to the last user who left, through the record of
// an instance already freed.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
THostInterface LastFreed{};
bool AnyFreed = false;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

void ZV_STDCALL KeepsIt(std::int32_t channel)
{
    if (InTable(channel)) {
        LastFreed = Records.at(static_cast<std::size_t>(channel));
        AnyFreed = true;
    }
    KeptFree(channel);
}

void ZV_STDCALL SaysDone()
{
    if (AnyFreed) {
        SendLine(LastFreed, "setup done");
    }
}

}  // namespace

extern "C" const Misbehaviour Case{.free = &KeepsIt, .setup = &SaysDone};

}  // namespace misbehaving
