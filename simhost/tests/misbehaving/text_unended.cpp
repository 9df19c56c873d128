// Sends a line with no NUL before unreadable memory.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void Greet(std::int32_t /*channel*/, const THostInterface& host)
{
    SendLine(host, Unended());
}

}  // namespace

extern "C" const Misbehaviour Case{.greet = &Greet};

}  // namespace misbehaving
