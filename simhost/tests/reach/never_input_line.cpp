// A command that only says something: it never asks for a reply.
#include "plugin_base.h"

namespace {

void Says(std::int32_t channel)
{
    if (reach::InTable(channel) && reach::Alive.at(static_cast<std::size_t>(channel))) {
        reach::SendLine(reach::Records.at(static_cast<std::size_t>(channel)), "hello, nothing to ask");
    }
}

}  // namespace

const reach::Hooks reach::CaseHooks{.Call = &Says};
