// zelvane_plugin.hpp: the C++ face over zelvane_plugin.h (C++17 on). The
// records are the C header's, with every size and offset checked there; this
// gives its counted strings a type that reads them safely, and its numbers as
// constants in namespace zelvane. Include it instead of the C header. A host-
// side program defines ZV_NO_EXPORT_PROTOTYPES first.
#ifndef ZELVANE_PLUGIN_HPP
#define ZELVANE_PLUGIN_HPP

#if !defined(__cplusplus) || (__cplusplus < 201703L && !(defined(_MSVC_LANG) && _MSVC_LANG >= 201703L))
#error "zelvane_plugin.hpp needs C++17 or later: C and older C++ include zelvane_plugin.h"
#endif
#ifdef ZELVANE_PLUGIN_H
#error "include zelvane_plugin.hpp before zelvane_plugin.h: its counted strings are this header's"
#endif

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zelvane {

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

}  // namespace zelvane

// The C header's hook, a macro there. NOLINTNEXTLINE(cppcoreguidelines-macro-usage)
#define ZV_COUNTED_STRING(capacity) ::zelvane::TCountedString<capacity>
#include "zelvane_plugin.h"

namespace zelvane {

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

// The channels, as the plug-in sees them, numbered from 0. The instance
// table holds channels 0..InstanceCount-1 (0..99); IsOnline and GetUserData
// may be asked one more, 0..LastScannedChannel (0..100), and a host with
// fewer lines answers "not online" for the ones it lacks.
inline constexpr std::int32_t InstanceCount = ZV_CHANNEL_COUNT;
inline constexpr std::int32_t LastScannedChannel = ZV_LAST_ASKED_CHANNEL;
inline constexpr std::int32_t ScannedChannelCount = LastScannedChannel + 1;
static_assert(ScannedChannelCount == 101);

// The entries a plug-in calls, by number in Callbacks; the other nineteen
// are not for plug-ins.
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

// Signatures of those entries, with their rules beside them in the C header.
using ::TGetUserDataProc;
using ::TInputLineProc;
using ::TIsOnlineProc;
using ::TSendLineProc;
using ::TSendTelegramProc;

}  // namespace zelvane

#endif  // ZELVANE_PLUGIN_HPP
