// Makes no instance in Create.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void* ZV_STDCALL Create(std::int32_t channel, THostInterface host)
{
    (void)KeptCreate(channel, host);
    return nullptr;
}

}  // namespace

extern "C" const Misbehaviour Case{.create = &Create};

}  // namespace misbehaving
