// The host's entries as the plug-in's record gives them, once for every
// host the simulator plays: plain stdcall functions that get only a context
// and pass the call to the host serving now. `Served` says how:
//   static Host& Serving();                     the host, or it ends the run
//   static void AfterInputLine(const char*);    what a reply leads to
//   [[noreturn]] static void Unexpected(std::size_t entry, std::uint32_t context);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "boundary/host_records.h"

namespace simhost {

template <class Served>
struct HostEntries {
    static void QUOBRELL_STDCALL SendLine(std::uint32_t context, const char* text)
    {
        Served::Serving().SendLine(context, text);
    }

    static const char* QUOBRELL_STDCALL InputLine(std::uint32_t context, const char* prompt)
    {
        const char* reply = Served::Serving().InputLine(context, prompt);
        Served::AfterInputLine(reply);
        return reply;
    }

    // What the host returns goes back in EAX as it is.
    static auto QUOBRELL_STDCALL IsOnline(std::uint32_t context, std::int32_t channel)
    {
        return Served::Serving().IsOnline(context, channel);
    }

    static void QUOBRELL_STDCALL GetUserData(quobrell::TUserData* result, std::uint32_t context, std::int32_t channel)
    {
        Served::Serving().GetUserData(result, context, channel);
    }

    static void QUOBRELL_STDCALL SendTelegram(std::uint32_t context, std::int32_t channel, const char* sender,
                                              const char* message)
    {
        Served::Serving().SendTelegram(context, channel, sender, message);
    }

    template <std::size_t Number>
    [[noreturn]] static void QUOBRELL_STDCALL Other(std::uint32_t context)
    {
        Served::Unexpected(Number, context);
    }

    template <std::size_t... Numbers>
    static constexpr std::array<quobrell::THostProc, sizeof...(Numbers)> Others(std::index_sequence<Numbers...> /*n*/)
    {
        return {reinterpret_cast<quobrell::THostProc>(&Other<Numbers>)...};
    }

    // Every entry of the record, those the plug-in may call at their places.
    static std::array<quobrell::THostProc, quobrell::HostCallbackCount> Procs()
    {
        namespace Entry = quobrell::Entry;
        auto procs = Others(std::make_index_sequence<quobrell::HostCallbackCount>());
        procs[Entry::SendLine] = reinterpret_cast<quobrell::THostProc>(&SendLine);
        procs[Entry::InputLine] = reinterpret_cast<quobrell::THostProc>(&InputLine);
        procs[Entry::IsOnline] = reinterpret_cast<quobrell::THostProc>(&IsOnline);
        procs[Entry::GetUserData] = reinterpret_cast<quobrell::THostProc>(&GetUserData);
        procs[Entry::SendTelegram] = reinterpret_cast<quobrell::THostProc>(&SendTelegram);
        return procs;
    }
};

}  // namespace simhost
