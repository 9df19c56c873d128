// Name returns the address as the linker saw it, at the preferred base:
// right only where nothing moved the DLL.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

const char* ZV_STDCALL Name()
{
    constexpr std::uintptr_t preferredBase = 0x15000000;
    static const char text[] = "Misbehaving";
    MEMORY_BASIC_INFORMATION region{};
    VirtualQuery(text, &region, sizeof region);
    const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(text) -
                                  reinterpret_cast<std::uintptr_t>(region.AllocationBase);
    return reinterpret_cast<const char*>(preferredBase + offset);  // NOLINT(performance-no-int-to-ptr): the point
}

}  // namespace

extern "C" const Misbehaviour Case{.name = &Name};

}  // namespace misbehaving
