// Correct in every unusual way at once, over many commands: instances from
// VirtualAlloc, a fault recovered in an exception frame of its own, SSE on
// a realigned stack, no InputLine, an export the host does not ask for
// (unusual.def).
#include "simhost/tests/misbehaving/unusual.h"

namespace misbehaving {
namespace {

void ZV_STDCALL Call(std::int32_t channel)
{
    if (InTable(channel) && Alive.at(static_cast<std::size_t>(channel))) {
        SendLine(Records.at(static_cast<std::size_t>(channel)),
                 unusual::ProbeNull() == 'r' && unusual::AlignedSum() == 8 ? "unusual, and right" : "wrong");
    }
}

}  // namespace

extern "C" const Misbehaviour Case{.call = &Call, .free = &unusual::FreeInPages, .create = &unusual::CreateInPages};

}  // namespace misbehaving

extern "C" int ZV_STDCALL Helper()
{
    return 1;
}
