// The records the host and the plug-in exchange. Their bytes are a contract
// with a closed 32-bit program: every size and offset is pinned below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

static_assert(sizeof(void*) == 4, "the host is a 32-bit program");

// Every host entry and every export uses the Windows standard convention:
// arguments pushed right to left, removed by the called function.
#define QUOBRELL_STDCALL __attribute__((stdcall))

namespace quobrell {

// Bytes in code page 932; a count byte then the characters, no terminator.
template <std::size_t Capacity>
struct TCountedString {
    static_assert(Capacity < 256, "the count is one byte");
    std::uint8_t Length;
    char Text[Capacity];

    // A count beyond the capacity is a host fault; never read past the field.
    [[nodiscard]] std::string_view View() const noexcept
    {
        return {Text, Length < Capacity ? Length : Capacity};
    }
};

#pragma pack(push, 1)

// Any host function; cast to the entry's own signature before calling.
using THostProc = void(QUOBRELL_STDCALL*)();

// One callback entry of the host.
struct THostCallback {
    THostProc Proc;         // the host's function
    std::uint32_t Context;  // the host's own value, passed back on every call
};

inline constexpr std::size_t HostCallbackCount = 24;

// The record the host passes by value to create an instance.
struct THostInterface {
    THostCallback Callbacks[HostCallbackCount];  // entry k at offset 8*k
    std::uint8_t Unused[608];                    // travels with the record, never read
};

// What the host knows of the user on one channel.
struct TUserData {
    TCountedString<8> Id;         // shown after the handle
    TCountedString<15> Handle;    // the display name, and a telegram's sender
    std::uint8_t Unused[29];      // never read
    TCountedString<8> Activity;   // "Chat" while the user is in the chat
};

// Twelve strings of the host's install record; the host may keep more after them.
struct TInstallInformation {
    TCountedString<16> Strings[12];
};

#pragma pack(pop)

static_assert(sizeof(THostCallback) == 8);
static_assert(offsetof(THostCallback, Proc) == 0);
static_assert(offsetof(THostCallback, Context) == 4);

static_assert(sizeof(THostInterface) == 800);
static_assert(offsetof(THostInterface, Callbacks) == 0);
static_assert(sizeof(THostInterface::Callbacks) == 192);
static_assert(offsetof(THostInterface, Unused) == 192);

static_assert(sizeof(TCountedString<8>) == 9);
static_assert(sizeof(TCountedString<15>) == 16);
static_assert(sizeof(TCountedString<16>) == 17);
static_assert(sizeof(TUserData) == 63);
static_assert(offsetof(TUserData, Id) == 0);
static_assert(offsetof(TUserData, Handle) == 9);
static_assert(offsetof(TUserData, Unused) == 25);
static_assert(offsetof(TUserData, Activity) == 54);

static_assert(sizeof(TInstallInformation) == 204);
static_assert(offsetof(TInstallInformation, Strings[0]) == 0);
static_assert(offsetof(TInstallInformation, Strings[1]) == 17);
static_assert(offsetof(TInstallInformation, Strings[2]) == 34);
static_assert(offsetof(TInstallInformation, Strings[11]) == 34 + 17 * 9);

// The channels, as the plug-in sees them. The host numbers its user lines
// from 0. The instance table holds channels 0..InstanceCount-1 (0..99); the
// telegram scan asks one channel more, 0..LastScannedChannel (0..100), and
// a host with fewer lines answers "not online" for the ones it lacks.
inline constexpr std::int32_t InstanceCount = 100;
inline constexpr std::int32_t LastScannedChannel = InstanceCount;
inline constexpr std::int32_t ScannedChannelCount = LastScannedChannel + 1;
static_assert(ScannedChannelCount == 101);

// The entries the plug-in calls; the other nineteen are copied and never called.
namespace Entry {
inline constexpr std::size_t SendLine = 3;
inline constexpr std::size_t InputLine = 7;
inline constexpr std::size_t IsOnline = 12;
inline constexpr std::size_t GetUserData = 13;
inline constexpr std::size_t SendTelegram = 17;
}  // namespace Entry

static_assert(Entry::SendLine * sizeof(THostCallback) == 24);
static_assert(Entry::InputLine * sizeof(THostCallback) == 56);
static_assert(Entry::IsOnline * sizeof(THostCallback) == 96);
static_assert(Entry::GetUserData * sizeof(THostCallback) == 104);
static_assert(Entry::SendTelegram * sizeof(THostCallback) == 136);

// Signatures of those entries, arguments first to last.
using TSendLineProc = void(QUOBRELL_STDCALL*)(std::uint32_t context, const char* text);
// The returned text belongs to the host; copy it before the next host call.
using TInputLineProc = const char*(QUOBRELL_STDCALL*)(std::uint32_t context, const char* prompt);
// Only the low byte of the result is defined.
using TIsOnlineProc = std::uint8_t(QUOBRELL_STDCALL*)(std::uint32_t context, std::int32_t channel);
using TGetUserDataProc = void(QUOBRELL_STDCALL*)(TUserData* result, std::uint32_t context,
                                                  std::int32_t channel);
using TSendTelegramProc = void(QUOBRELL_STDCALL*)(std::uint32_t context, std::int32_t channel,
                                                   const char* sender, const char* message);

}  // namespace quobrell
