// Uses what it allocated in Create without looking.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void OnCreate(std::int32_t channel)
{
    auto* scratch = static_cast<std::int32_t*>(HeapAlloc(GetProcessHeap(), 0, sizeof(std::int32_t)));
    *scratch = channel;
    HeapFree(GetProcessHeap(), 0, scratch);
}

}  // namespace

extern "C" const Misbehaviour Case{.onCreate = &OnCreate};

}  // namespace misbehaving
