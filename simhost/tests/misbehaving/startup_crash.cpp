// The DLL's start-up dies of an illegal instruction, as flipped bytes in a
// global constructor would: Windows refuses the DLL wherever it loads it.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

[[maybe_unused]] const int Started = [] {
    asm volatile("ud2");
    return 0;
}();

}  // namespace

extern "C" const Misbehaviour Case{};

}  // namespace misbehaving
