// The first Call starts a thread that greets its user later, when the host
// frees the instance: a host call from another thread, after Call
// returned. Free waits for it, so that it never outlives the plug-in.
#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
HANDLE Later = nullptr;
HANDLE Thread = nullptr;
std::int32_t Its = -1;
bool Begun = false;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

DWORD WINAPI Greets(void* /*unused*/)
{
    WaitForSingleObject(Later, INFINITE);
    SendLine(Records.at(static_cast<std::size_t>(Its)), "later");
    return 0;
}

void ZV_STDCALL Starts(std::int32_t channel)
{
    if (!Begun && InTable(channel) && Alive.at(static_cast<std::size_t>(channel))) {
        Begun = true;
        Its = channel;
        Later = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        Thread = CreateThread(nullptr, 0, &Greets, nullptr, 0, nullptr);
    }
    KeptCall(channel);
}

void ZV_STDCALL Waits(std::int32_t channel)
{
    if (channel == Its && Thread != nullptr) {
        SetEvent(Later);
        WaitForSingleObject(Thread, 5000);
        CloseHandle(Thread);
        CloseHandle(Later);
        Thread = nullptr;
    }
    KeptFree(channel);
}

}  // namespace

extern "C" const Misbehaviour Case{.call = &Starts, .free = &Waits};

}  // namespace misbehaving
