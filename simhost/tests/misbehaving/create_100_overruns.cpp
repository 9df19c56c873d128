// Create takes channels 0..100 and folds the one past the table's end onto
// its first slot: Create(100) overwrites channel 0's instance.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

bool Folds(std::int32_t channel)
{
    return channel >= 0 && channel <= zelvane::InstanceCount;
}

void* ZV_STDCALL Overruns(std::int32_t channel, THostInterface host)
{
    return Folds(channel) ? KeptCreate(channel % zelvane::InstanceCount, host) : nullptr;
}

void ZV_STDCALL Folded(std::int32_t channel)
{
    if (Folds(channel)) {
        KeptCall(channel % zelvane::InstanceCount);
    }
}

void ZV_STDCALL FreeFolded(std::int32_t channel)
{
    if (Folds(channel)) {
        KeptFree(channel % zelvane::InstanceCount);
    }
}

}  // namespace

extern "C" const Misbehaviour Case{.call = &Folded, .free = &FreeFolded, .create = &Overruns};

}  // namespace misbehaving
