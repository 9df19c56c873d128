// Writes output without end.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void ZV_STDCALL Setup()
{
    static std::array<char, 65536> chunk{};
    chunk.fill('x');
    for (;;) {
        WriteTo(GetStdHandle(STD_OUTPUT_HANDLE), chunk.data(), chunk.size());
    }
}

}  // namespace

extern "C" const Misbehaviour Case{.setup = &Setup};

}  // namespace misbehaving
