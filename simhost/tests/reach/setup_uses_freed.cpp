// Setup says it is done to the last user who left, through the record of
// an instance already freed.
#include "plugin_base.h"

namespace {

// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
reach::THostInterface LastFreed{};
bool AnyFreed = false;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

void KeepsIt(std::int32_t channel)
{
    if (reach::InTable(channel)) {
        LastFreed = reach::Records.at(static_cast<std::size_t>(channel));
        AnyFreed = true;
        reach::Alive.at(static_cast<std::size_t>(channel)) = false;
    }
}

void SaysDone()
{
    if (AnyFreed) {
        reach::SendLine(LastFreed, "setup done");
    }
}

}  // namespace

const reach::Hooks reach::CaseHooks{.Free = &KeepsIt, .Setup = &SaysDone};
