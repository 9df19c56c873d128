// Keeps a channel's record after Free, and greets that user from it.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void Forget(std::size_t /*slot*/) {}

void Greet(std::int32_t channel, const THostInterface& host)
{
    SendLine(host, "hello");
    if (channel > 0 && Records.at(static_cast<std::size_t>(channel - 1)).Callbacks[0].Proc != nullptr) {
        SendLine(Records.at(static_cast<std::size_t>(channel - 1)), "next");
    }
}

}  // namespace

extern "C" const Misbehaviour Case{.forget = &Forget, .greet = &Greet};

}  // namespace misbehaving
