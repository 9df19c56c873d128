// Create takes channels 0..100 and folds the one past the table's end onto
// its first slot: Create(100) overwrites channel 0's instance.
#include "plugin_base.h"

namespace {

void* Overruns(std::int32_t channel, const reach::THostInterface& host)
{
    if (channel < 0 || channel > zelvane::InstanceCount) {
        return nullptr;
    }
    const auto slot = static_cast<std::size_t>(channel % zelvane::InstanceCount);
    reach::Records.at(slot) = host;
    reach::Alive.at(slot) = true;
    return &reach::Records.at(slot);
}

void Folded(std::int32_t channel)
{
    if (channel >= 0 && channel <= zelvane::InstanceCount &&
        reach::Alive.at(static_cast<std::size_t>(channel % zelvane::InstanceCount))) {
        reach::Command(channel % zelvane::InstanceCount);
    }
}

void FreeFolded(std::int32_t channel)
{
    if (channel >= 0 && channel <= zelvane::InstanceCount) {
        reach::Alive.at(static_cast<std::size_t>(channel % zelvane::InstanceCount)) = false;
    }
}

}  // namespace

const reach::Hooks reach::CaseHooks{.Call = &Folded, .Create = &Overruns, .Free = &FreeFolded};
