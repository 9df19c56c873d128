// Greets with a text cut inside a double-byte character: "あ" and then
// the lead byte of another, as a cut by bytes leaves it.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void Greet(std::int32_t /*channel*/, const THostInterface& host)
{
    SendLine(host, "\x82\xa0\x82");
}

}  // namespace

extern "C" const Misbehaviour Case{.greet = &Greet};

}  // namespace misbehaving
