// Crashes on a channel outside the table.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void OnOddChannel(std::int32_t channel)
{
    Crash(channel);
}

}  // namespace

extern "C" const Misbehaviour Case{.onOddChannel = &OnOddChannel};

}  // namespace misbehaving
