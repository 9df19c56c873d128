// Sets the process's error mode to 0 in Create, and leaves it so.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void OnCreate(std::int32_t /*channel*/)
{
    SetErrorMode(0);
}

}  // namespace

extern "C" const Misbehaviour Case{.onCreate = &OnCreate};

}  // namespace misbehaving
