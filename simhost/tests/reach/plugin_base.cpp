#include "plugin_base.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace reach {

namespace Entry = zelvane::Entry;

// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
std::array<THostInterface, zelvane::InstanceCount> Records{};
std::array<bool, zelvane::InstanceCount> Alive{};
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

namespace {

template <typename Proc>
Proc EntryProc(const THostInterface& host, std::size_t entry)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,cppcoreguidelines-pro-bounds-constant-array-index)
    return reinterpret_cast<Proc>(host.Callbacks[entry].Proc);
}

std::uint32_t ContextOf(const THostInterface& host, std::size_t entry)
{
    return host.Callbacks[entry].Context;  // NOLINT(cppcoreguidelines-pro-bounds-constant-array-index)
}

}  // namespace

bool InTable(std::int32_t channel)
{
    return channel >= 0 && channel < zelvane::InstanceCount;
}

void SendLine(const THostInterface& host, const char* text)
{
    EntryProc<zelvane::TSendLineProc>(host, Entry::SendLine)(ContextOf(host, Entry::SendLine), text);
}

const char* InputLine(const THostInterface& host, const char* prompt)
{
    return EntryProc<zelvane::TInputLineProc>(host, Entry::InputLine)(ContextOf(host, Entry::InputLine), prompt);
}

std::uint8_t IsOnline(const THostInterface& host, std::int32_t channel)
{
    return EntryProc<zelvane::TIsOnlineProc>(host, Entry::IsOnline)(ContextOf(host, Entry::IsOnline), channel);
}

void GetUserData(const THostInterface& host, zelvane::TUserData* user, std::int32_t channel)
{
    EntryProc<zelvane::TGetUserDataProc>(host, Entry::GetUserData)(user, ContextOf(host, Entry::GetUserData),
                                                                    channel);
}

void Command(std::int32_t channel)
{
    const THostInterface& host = Records.at(static_cast<std::size_t>(channel));
    SendLine(host, "hello");
    const char* reply = InputLine(host, "?");
    std::array<char, 256> message{};
    for (std::size_t k = 0; reply != nullptr && k < 255 && reply[k] != '\0'; ++k) {  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
        message.at(k) = reply[k];  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    }
    SendLine(host, message.data());
    for (std::int32_t other = 0; other <= zelvane::LastScannedChannel; ++other) {
        if (IsOnline(host, other) != 1) {
            continue;
        }
        zelvane::TUserData user{};
        GetUserData(host, &user, other);
        if (user.Activity.View() == "Chat") {
            EntryProc<zelvane::TSendTelegramProc>(host, Entry::SendTelegram)(ContextOf(host, Entry::SendTelegram),
                                                                              other, "me", message.data());
        }
    }
}

}  // namespace reach

using reach::CaseHooks;
using reach::THostInterface;

extern "C" {

BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD reason, LPVOID /*reserved*/)
{
    if (reason == DLL_PROCESS_DETACH && CaseHooks.Detach != nullptr) {
        CaseHooks.Detach();
    }
    return TRUE;
}

std::uint8_t ZV_STDCALL IsCalled()
{
    if (CaseHooks.IsCalled != nullptr) {
        return CaseHooks.IsCalled();
    }
    return std::any_of(reach::Alive.begin(), reach::Alive.end(), [](bool alive) { return alive; }) ? 1 : 0;
}

void ZV_STDCALL Setup()
{
    if (CaseHooks.Setup != nullptr) {
        CaseHooks.Setup();
    }
}

const char* ZV_STDCALL Name()
{
    return CaseHooks.Name != nullptr ? CaseHooks.Name() : "Reaching";
}

const char* ZV_STDCALL Information()
{
    return "Keeps the rules but one";
}

void ZV_STDCALL InstallInformation(zelvane::TInstallInformation* record)
{
    std::memset(record, 0, sizeof *record);
}

void* ZV_STDCALL Create(std::int32_t channel, THostInterface host)
{
    if (CaseHooks.Create != nullptr) {
        return CaseHooks.Create(channel, host);
    }
    if (!reach::InTable(channel)) {
        return nullptr;
    }
    const auto slot = static_cast<std::size_t>(channel);
    reach::Records.at(slot) = host;
    reach::Alive.at(slot) = true;
    return &reach::Records.at(slot);
}

void ZV_STDCALL Call(std::int32_t channel)
{
    if (CaseHooks.Call != nullptr) {
        CaseHooks.Call(channel);
    } else if (reach::InTable(channel) && reach::Alive.at(static_cast<std::size_t>(channel))) {
        reach::Command(channel);
    }
}

void ZV_STDCALL Free(std::int32_t channel)
{
    if (CaseHooks.Free != nullptr) {
        CaseHooks.Free(channel);
    } else if (reach::InTable(channel)) {
        reach::Alive.at(static_cast<std::size_t>(channel)) = false;
    }
}

}  // extern "C"
