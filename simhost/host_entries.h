// The host's entries as the plug-in's record gives them, once for every
// host the simulator plays: plain stdcall functions that get only a context
// and pass the call to the host serving now. `Served` says how:
//   static Host& Serving(std::size_t entry);    the host for a call of that entry, or it ends the run
//   static void AfterInputLine(const char*);    what a reply leads to
//   [[noreturn]] static void Unexpected(std::size_t entry, std::uint32_t context);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "simhost/contract.h"

namespace simhost {

template <class Served>
struct HostEntries {
    static void ZV_STDCALL SendLine(std::uint32_t context, const char* text)
    {
        Served::Serving(zelvane::Entry::SendLine).SendLine(context, text);
    }

    static const char* ZV_STDCALL InputLine(std::uint32_t context, const char* prompt)
    {
        const char* reply = Served::Serving(zelvane::Entry::InputLine).InputLine(context, prompt);
        Served::AfterInputLine(reply);
        return reply;
    }

    // What the host returns goes back in EAX as it is.
    static auto ZV_STDCALL IsOnline(std::uint32_t context, std::int32_t channel)
    {
        return Served::Serving(zelvane::Entry::IsOnline).IsOnline(context, channel);
    }

    static void ZV_STDCALL GetUserData(zelvane::TUserData* result, std::uint32_t context, std::int32_t channel)
    {
        Served::Serving(zelvane::Entry::GetUserData).GetUserData(result, context, channel);
    }

    static void ZV_STDCALL SendTelegram(std::uint32_t context, std::int32_t channel, const char* sender,
                                              const char* message)
    {
        Served::Serving(zelvane::Entry::SendTelegram).SendTelegram(context, channel, sender, message);
    }

    template <std::size_t Number>
    [[noreturn]] static void ZV_STDCALL Other(std::uint32_t context)
    {
        Served::Unexpected(Number, context);
    }

    template <std::size_t... Numbers>
    static constexpr std::array<zelvane::THostProc, sizeof...(Numbers)> Others(std::index_sequence<Numbers...> /*n*/)
    {
        return {reinterpret_cast<zelvane::THostProc>(&Other<Numbers>)...};
    }

    // Every entry of the record, those the plug-in may call at their places.
    static std::array<zelvane::THostProc, zelvane::HostCallbackCount> Procs()
    {
        namespace Entry = zelvane::Entry;
        auto procs = Others(std::make_index_sequence<zelvane::HostCallbackCount>());
        procs[Entry::SendLine] = reinterpret_cast<zelvane::THostProc>(&SendLine);
        procs[Entry::InputLine] = reinterpret_cast<zelvane::THostProc>(&InputLine);
        procs[Entry::IsOnline] = reinterpret_cast<zelvane::THostProc>(&IsOnline);
        procs[Entry::GetUserData] = reinterpret_cast<zelvane::THostProc>(&GetUserData);
        procs[Entry::SendTelegram] = reinterpret_cast<zelvane::THostProc>(&SendTelegram);
        return procs;
    }
};

}  // namespace simhost
