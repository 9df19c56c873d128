// Keeps a megabyte for good on every Create: 1,000 commands take half the
// address space.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void OnCreate(std::int32_t /*channel*/)
{
    auto* kept = static_cast<char*>(VirtualAlloc(nullptr, 1U << 20U, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (kept != nullptr) {
        kept[0] = 1;
    }
    // cppcheck-suppress memleak ; kept for good is the harm
}

}  // namespace

extern "C" const Misbehaviour Case{.onCreate = &OnCreate};

}  // namespace misbehaving
