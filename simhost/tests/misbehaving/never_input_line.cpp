// A command that only says something: it never asks for a reply.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void ZV_STDCALL Says(std::int32_t channel)
{
    if (InTable(channel) && Alive.at(static_cast<std::size_t>(channel))) {
        SendLine(Records.at(static_cast<std::size_t>(channel)), "hello, nothing to ask");
    }
}

}  // namespace

extern "C" const Misbehaviour Case{.call = &Says};

}  // namespace misbehaving
