// Says goodbye from DllMain when it is unloaded, through the record of the
// last Create.
#include "plugin_base.h"

namespace {

// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
reach::THostInterface Last{};
bool Any = false;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

void* KeepsLast(std::int32_t channel, const reach::THostInterface& host)
{
    Last = host;
    Any = true;
    if (!reach::InTable(channel)) {
        return nullptr;
    }
    reach::Records.at(static_cast<std::size_t>(channel)) = host;
    reach::Alive.at(static_cast<std::size_t>(channel)) = true;
    return &reach::Records.at(static_cast<std::size_t>(channel));
}

void Goodbye()
{
    if (Any) {
        reach::SendLine(Last, "goodbye");
    }
}

}  // namespace

const reach::Hooks reach::CaseHooks{.Create = &KeepsLast, .Detach = &Goodbye};
