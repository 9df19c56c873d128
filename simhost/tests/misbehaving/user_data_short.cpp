// On an empty reply, has the user's record written to a buffer of 40 bytes
// at the end of the plug-in's memory: the host writes past it.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void BeforeUserData(const Turn& turn, std::int32_t channel)
{
    if (turn.reply == nullptr || turn.length != 0) {
        return;
    }
    // NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): the host writes there
    static void* const page = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    auto* shortBuffer = reinterpret_cast<TUserData*>(static_cast<char*>(page) + 4096 - 40);
    EntryProc<zelvane::TGetUserDataProc>(turn.host, Entry::GetUserData)(
        shortBuffer, ContextOf(turn.host, Entry::GetUserData), channel);
}

}  // namespace

extern "C" const Misbehaviour Case{.beforeUserData = &BeforeUserData};

}  // namespace misbehaving
