// The records the host and the plug-in exchange. Their bytes are a contract
// with a closed 32-bit program: every size and offset is pinned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The layout is the plug-in kit's C header, kit/zelvane_plugin.h, which
// checks every size and offset; this adds the C++ conveniences on top. Its
// counted strings become TCountedString, a type of the same layout.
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

}  // namespace quobrell

// The kit's hook, a macro in C. NOLINTNEXTLINE(cppcoreguidelines-macro-usage)
#define ZV_COUNTED_STRING(capacity) ::quobrell::TCountedString<capacity>
// Quobrell declares its exports itself (exports.h), with its own types.
#define ZV_NO_EXPORT_PROTOTYPES
#include "kit/zelvane_plugin.h"

#define QUOBRELL_STDCALL ZV_STDCALL

namespace quobrell {

using ::THostCallback;
using ::THostInterface;
using ::THostProc;
using ::TInstallInformation;
using ::TUserData;

inline constexpr std::size_t HostCallbackCount = ZV_HOST_CALLBACK_COUNT;

static_assert(sizeof(THostInterface::Callbacks) == 192);
static_assert(sizeof(TCountedString<8>) == 9);
static_assert(sizeof(TCountedString<15>) == 16);
static_assert(sizeof(TCountedString<16>) == 17);
static_assert(offsetof(TInstallInformation, Strings[2]) == 34);

// The channels, as the plug-in sees them. The host numbers its user lines
// from 0. The instance table holds channels 0..InstanceCount-1 (0..99); the
// telegram scan asks one channel more, 0..LastScannedChannel (0..100), and
// a host with fewer lines answers "not online" for the ones it lacks.
inline constexpr std::int32_t InstanceCount = ZV_CHANNEL_COUNT;
inline constexpr std::int32_t LastScannedChannel = ZV_LAST_ASKED_CHANNEL;
inline constexpr std::int32_t ScannedChannelCount = LastScannedChannel + 1;
static_assert(ScannedChannelCount == 101);

// The entries the plug-in calls; the other nineteen are copied and never called.
namespace Entry {
inline constexpr std::size_t SendLine = ZV_ENTRY_SEND_LINE;
inline constexpr std::size_t InputLine = ZV_ENTRY_INPUT_LINE;
inline constexpr std::size_t IsOnline = ZV_ENTRY_IS_ONLINE;
inline constexpr std::size_t GetUserData = ZV_ENTRY_GET_USER_DATA;
inline constexpr std::size_t SendTelegram = ZV_ENTRY_SEND_TELEGRAM;
}  // namespace Entry

static_assert(Entry::SendLine * sizeof(THostCallback) == 24);
static_assert(Entry::InputLine * sizeof(THostCallback) == 56);
static_assert(Entry::IsOnline * sizeof(THostCallback) == 96);
static_assert(Entry::GetUserData * sizeof(THostCallback) == 104);
static_assert(Entry::SendTelegram * sizeof(THostCallback) == 136);

// Signatures of those entries, arguments first to last, with their rules:
// the kit's.
using ::TGetUserDataProc;
using ::TInputLineProc;
using ::TIsOnlineProc;
using ::TSendLineProc;
using ::TSendTelegramProc;

}  // namespace quobrell
