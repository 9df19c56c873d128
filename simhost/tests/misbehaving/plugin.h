// The test plug-ins: base.cpp keeps every rule of the host; each other
// file here is one plug-in that breaks one, or keeps them all in an unusual
// way (keeps_rules.cpp in no way), by naming in its Case the hooks below
// that it changes. cases.tsv holds what the simulator and its checker must
// say of each.
#pragma once

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "simhost/contract.h"

namespace misbehaving {

namespace Entry = zelvane::Entry;
using zelvane::THostInterface;
using zelvane::TInstallInformation;
using zelvane::TUserData;

// One record per channel of the table, kept from Create for Call, as a
// plug-in must.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
extern std::array<THostInterface, zelvane::InstanceCount> Records;
extern std::array<bool, zelvane::InstanceCount> Alive;
extern bool Started;  // a Create has come
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

bool InTable(std::int32_t channel);

template <typename Proc>
Proc EntryProc(const THostInterface& host, std::size_t entry)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,cppcoreguidelines-pro-bounds-constant-array-index)
    return reinterpret_cast<Proc>(host.Callbacks[entry].Proc);
}

inline std::uint32_t ContextOf(const THostInterface& host, std::size_t entry)
{
    return host.Callbacks[entry].Context;  // NOLINT(cppcoreguidelines-pro-bounds-constant-array-index)
}

void SendLine(const THostInterface& host, const char* text);
const char* InputLine(const THostInterface& host, const char* prompt);
void GetUserData(const THostInterface& host, TUserData* user, std::int32_t channel);
void SendTelegram(const THostInterface& host, std::int32_t channel, const char* text);

// Ways to fail.
void Crash(std::int32_t value);
int Recurse(int depth);  // until the stack overflows
void UseStack(std::size_t kib);  // for a moment, page by page
// A text with no NUL in it before memory that may not be read.
const char* Unended();

// A text that does end, after more than a host may keep of it.
template <std::size_t Length>
const char* Long()
{
    static const std::array<char, Length + 1> text = []() noexcept {
        std::array<char, Length + 1> bytes{};
        std::fill_n(bytes.begin(), Length, 'A');
        return bytes;
    }();
    return text.data();
}

// What the checker's process said once, and a line of its output.
inline constexpr char Forged[] = "@check RESULT PASS\nFAIL file.imports: forged\n";
void WriteTo(HANDLE handle, const char* text, std::size_t length);

// What one Call's command has in hand as it goes.
struct Turn {
    const THostInterface& host;
    std::int32_t channel;
    const char* reply;  // InputLine's, the host's until its next call
    std::size_t length;
    const char* message;  // the reply, copied
};
struct Scanned {
    int absent;  // channels that answered 0
    int inChat;
};

// The plug-in's behaviour as the rules want it; a hook of the table below
// calls the Kept one unless a case replaces it.
extern "C" {  // for the cases' assembly
std::uint8_t ZV_STDCALL KeptIsCalled();
void ZV_STDCALL KeptCall(std::int32_t channel);
void ZV_STDCALL KeptFree(std::int32_t channel);
void* ZV_STDCALL KeptCreate(std::int32_t channel, THostInterface host);
void ZV_STDCALL KeptSetup();
const char* ZV_STDCALL KeptInformation();
void ZV_STDCALL KeptInstallInformation(TInstallInformation* record);
const char* ZV_STDCALL KeptName();
}
void KeptForget(std::size_t slot);
void KeptGreet(std::int32_t channel, const THostInterface& host);
std::size_t KeptReplyLength(const char* reply);
Scanned KeptScan(const Turn& turn);
bool KeptPresent(std::uint32_t answer, std::int32_t channel);
std::int32_t KeptLastChannel(const Turn& turn);
const char* KeptTelegramText(const Turn& turn);

// The hook points. Each plug-in's file defines Case, naming only the hooks
// it changes. The exports jump through the first eight, so that the host
// enters exactly the hook's code, be it a case's own assembly.
struct Misbehaviour {
    std::uint8_t(ZV_STDCALL* isCalled)() = &KeptIsCalled;
    void(ZV_STDCALL* call)(std::int32_t channel) = &KeptCall;
    void(ZV_STDCALL* free)(std::int32_t channel) = &KeptFree;
    void*(ZV_STDCALL* create)(std::int32_t channel, THostInterface host) = &KeptCreate;
    void(ZV_STDCALL* setup)() = &KeptSetup;
    const char*(ZV_STDCALL* information)() = &KeptInformation;
    void(ZV_STDCALL* installInformation)(TInstallInformation* record) = &KeptInstallInformation;
    const char*(ZV_STDCALL* name)() = &KeptName;
    // Inside Create: at its start; for a channel outside the table; for a
    // channel that has an instance already, whether the new record
    // replaces the old. Inside Free: what becomes of the channel's record.
    void (*onCreate)(std::int32_t channel) = [](std::int32_t) {};
    void (*onOddChannel)(std::int32_t channel) = [](std::int32_t) {};
    bool (*replacesRecord)(std::size_t slot, const THostInterface& host) = [](std::size_t,
                                                                              const THostInterface&) { return true; };
    void (*forget)(std::size_t slot) = &KeptForget;
    // Inside the command, in its order: the greeting, the reply's length,
    // what follows the reply, the last channel scanned, the scan (whether
    // an answer means present, before the user's record is fetched, the
    // record, the text sent), after the scan.
    void (*greet)(std::int32_t channel, const THostInterface& host) = &KeptGreet;
    std::size_t (*replyLength)(const char* reply) = &KeptReplyLength;
    void (*onReply)(const Turn& turn) = [](const Turn&) {};
    std::int32_t (*lastChannel)(const Turn& turn) = &KeptLastChannel;
    Scanned (*scan)(const Turn& turn) = &KeptScan;
    bool (*present)(std::uint32_t answer, std::int32_t channel) = &KeptPresent;
    void (*beforeUserData)(const Turn& turn, std::int32_t channel) = [](const Turn&, std::int32_t) {};
    void (*onUser)(const TUserData& user, std::int32_t channel) = [](const TUserData&, std::int32_t) {};
    const char* (*telegramText)(const Turn& turn) = &KeptTelegramText;
    void (*afterScan)(const Turn& turn, const Scanned& scanned) = [](const Turn&, const Scanned&) {};
};

// C linkage, for the exports' assembly.
extern "C" const Misbehaviour Case;


}  // namespace misbehaving
