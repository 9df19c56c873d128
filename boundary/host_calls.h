// One call per host entry the plug-in uses, each through a given table of
// entries with that entry's own context value.
#pragma once

#include <cstdint>

#include "host_records.h"

namespace quobrell {

using THostCallbacks = THostCallback[HostCallbackCount];

namespace detail {
template <typename Proc>
Proc EntryProc(const THostCallback& entry) noexcept
{
    // The host hands over bare addresses; the entry number fixes the type.
    return reinterpret_cast<Proc>(entry.Proc);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
}
}  // namespace detail

// Shows one line to the user of the table's channel.
inline void SendLine(const THostCallbacks& host, const char* text)
{
    const THostCallback& entry = host[Entry::SendLine];
    detail::EntryProc<TSendLineProc>(entry)(entry.Context, text);
}

// Asks the user of the table's channel for a line; the host owns the result,
// which may be null.
inline const char* InputLine(const THostCallbacks& host, const char* prompt)
{
    const THostCallback& entry = host[Entry::InputLine];
    return detail::EntryProc<TInputLineProc>(entry)(entry.Context, prompt);
}

// A user is present only when the host answers exactly 1.
inline bool IsOnline(const THostCallbacks& host, std::int32_t channel)
{
    constexpr std::uint8_t present = 1;
    const THostCallback& entry = host[Entry::IsOnline];
    return detail::EntryProc<TIsOnlineProc>(entry)(entry.Context, channel) == present;
}

inline void GetUserData(const THostCallbacks& host, std::int32_t channel, TUserData& result)
{
    const THostCallback& entry = host[Entry::GetUserData];
    detail::EntryProc<TGetUserDataProc>(entry)(&result, entry.Context, channel);
}

inline void SendTelegram(const THostCallbacks& host, std::int32_t channel, const char* sender,
                         const char* message)
{
    const THostCallback& entry = host[Entry::SendTelegram];
    detail::EntryProc<TSendTelegramProc>(entry)(entry.Context, channel, sender, message);
}

}  // namespace quobrell
