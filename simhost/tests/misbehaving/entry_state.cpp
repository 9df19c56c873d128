// Calls the host with the direction flag set and the x87 exceptions masked,
// and puts both back before it returns.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void Greet(std::int32_t /*channel*/, const THostInterface& host)
{
    std::uint16_t saved = 0;
    const std::uint16_t masked = 0x037F;
    asm volatile("fnstcw %0\n\tfldcw %1\n\tstd" : "=m"(saved) : "m"(masked));
    SendLine(host, "hello");
    asm volatile("cld\n\tfldcw %0" : : "m"(saved));
}

}  // namespace

extern "C" const Misbehaviour Case{.greet = &Greet};

}  // namespace misbehaving
