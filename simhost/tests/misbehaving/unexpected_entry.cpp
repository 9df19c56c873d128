// Calls entry 5, which no host provides.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void ZV_STDCALL Call(std::int32_t channel)
{
    using TwoArguments = void(ZV_STDCALL*)(std::uint32_t context, std::int32_t channel);
    if (InTable(channel)) {
        const THostInterface& host = Records.at(static_cast<std::size_t>(channel));
        EntryProc<TwoArguments>(host, 5)(ContextOf(host, 5), channel);
    }
}

}  // namespace

extern "C" const Misbehaviour Case{.call = &Call};

}  // namespace misbehaving
