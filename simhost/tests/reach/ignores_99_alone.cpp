// IsCalled looks at slots 0..98: an instance on channel 99 alone is missed.
#include <algorithm>

#include "plugin_base.h"

namespace {

std::uint8_t AnyButTheLast()
{
    return std::any_of(reach::Alive.begin(), reach::Alive.end() - 1, [](bool alive) { return alive; }) ? 1 : 0;
}

}  // namespace

const reach::Hooks reach::CaseHooks{.IsCalled = &AnyButTheLast};
