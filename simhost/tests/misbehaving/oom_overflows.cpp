// As a runtime's memory manager that retries in itself when the heap gives
// nothing.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void OnCreate(std::int32_t /*channel*/)
{
    // cppcheck-suppress leakReturnValNotUsed ; a leak of what it got is no matter
    if (HeapAlloc(GetProcessHeap(), 0, 64) == nullptr) {
        (void)Recurse(0);
    }
}

}  // namespace

extern "C" const Misbehaviour Case{.onCreate = &OnCreate};

}  // namespace misbehaving
