// Makes the Windows folder the process's current folder in Call.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void OnReply(const Turn& /*turn*/)
{
    std::array<char, MAX_PATH + 1> windows{};
    GetWindowsDirectoryA(windows.data(), MAX_PATH);
    SetCurrentDirectoryA(windows.data());
}

}  // namespace

extern "C" const Misbehaviour Case{.onReply = &OnReply};

}  // namespace misbehaving
