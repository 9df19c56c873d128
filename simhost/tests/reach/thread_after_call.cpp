// The first Call starts a thread that greets its user later, when the host
// frees the instance: a host call from another thread, after Call
// returned. Free waits for it, so that it never outlives the plug-in.
#include <windows.h>

#include "plugin_base.h"

namespace {

// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
HANDLE Later = nullptr;
HANDLE Thread = nullptr;
std::int32_t Its = -1;
bool Started = false;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

DWORD WINAPI Greets(void* /*unused*/)
{
    WaitForSingleObject(Later, INFINITE);
    reach::SendLine(reach::Records.at(static_cast<std::size_t>(Its)), "later");
    return 0;
}

void Starts(std::int32_t channel)
{
    if (!reach::InTable(channel) || !reach::Alive.at(static_cast<std::size_t>(channel))) {
        return;
    }
    if (!Started) {
        Started = true;
        Its = channel;
        Later = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        Thread = CreateThread(nullptr, 0, &Greets, nullptr, 0, nullptr);
    }
    reach::Command(channel);
}

void Waits(std::int32_t channel)
{
    if (channel == Its && Thread != nullptr) {
        SetEvent(Later);
        WaitForSingleObject(Thread, 5000);
        CloseHandle(Thread);
        CloseHandle(Later);
        Thread = nullptr;
    }
    if (reach::InTable(channel)) {
        reach::Alive.at(static_cast<std::size_t>(channel)) = false;
    }
}

}  // namespace

const reach::Hooks reach::CaseHooks{.Call = &Starts, .Free = &Waits};
