#include "fake_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace quobrell::testing {

namespace {

std::vector<FakeHost*>& LiveHosts()
{
    static std::vector<FakeHost*> hosts;
    return hosts;
}

template <std::size_t Capacity>
void Fill(TCountedString<Capacity>& field, std::string_view text)
{
    field.Length = static_cast<std::uint8_t>(std::min(text.size(), Capacity));
    std::memcpy(field.Text, text.data(), field.Length);
}

// An entry the plug-in must never call: its arguments are unknown, so the
// stack cannot be trusted after it; stop at once and say which one.
template <std::size_t Entry>
void QUOBRELL_STDCALL Forbidden()
{
    const std::string message =
        "the plug-in called host entry " + std::to_string(Entry) + ", which it must not use\n";
    static_cast<void>(std::fputs(message.c_str(), stderr));
    std::abort();
}

template <std::size_t... Entries>
constexpr std::array<THostProc, sizeof...(Entries)> ForbiddenTable(std::index_sequence<Entries...> /*entries*/)
{
    return {&Forbidden<Entries>...};
}

}  // namespace

std::string Quote(std::string_view bytes)
{
    std::string out = "\"";
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F && c != '"' && c != '\\') {
            out += c;
        } else {
            constexpr std::string_view digits = "0123456789abcdef";
            out += "\\x";
            out += digits[b >> 4U];
            out += digits[b & 0x0FU];
        }
    }
    return out + "\"";
}

std::string Hex(std::string_view hex)
{
    std::string out;
    unsigned value = 0;
    int digits = 0;
    for (const char c : hex) {
        if (c == ' ') {
            continue;
        }
        const auto digit = static_cast<unsigned>(
            c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        value = value * 16 + digit;
        if (++digits == 2) {
            out += static_cast<char>(value);
            value = 0;
            digits = 0;
        }
    }
    return out;
}

TUserData MakeUser(std::string_view id, std::string_view handle, std::string_view activity)
{
    TUserData user{};
    std::memset(&user, 0xCC, sizeof user);  // bytes past a count are undefined
    Fill(user.Id, id);
    Fill(user.Handle, handle);
    Fill(user.Activity, activity);
    return user;
}

// The host's side of each entry the plug-in uses.
struct Callbacks {
    static FakeHost::EntryContext* Resolve(std::uint32_t context)
    {
        for (FakeHost* host : LiveHosts()) {
            auto* const found = std::find_if(
                host->contexts_.begin(), host->contexts_.end(), [context](const auto& entry) {
                    return context == reinterpret_cast<std::uintptr_t>(&entry);
                });
            if (found != host->contexts_.end()) {
                return found;
            }
        }
        ADD_FAILURE() << "a host entry was called with context 0x" << std::hex << context
                      << ", which no record holds";
        return nullptr;
    }

    // The trace line of a call, in the form ExpectedTrace writes.
    static std::string Line(const HostCall& call)
    {
        switch (call.Entry) {
        case Entry::SendLine:
            return "SendLine " + Quote(call.Text);
        case Entry::InputLine:
            return "InputLine " + Quote(call.Text);
        case Entry::IsOnline:
            return "IsOnline " + std::to_string(call.Channel);
        case Entry::GetUserData:
            return "GetUserData " + std::to_string(call.Channel);
        default:
            return "SendTelegram " + std::to_string(call.Channel) + " " + Quote(call.Sender) + " " +
                   Quote(call.Text);
        }
    }

    static void Record(const FakeHost::EntryContext& at, HostCall made)
    {
        made.ContextEntry = at.Entry;
        if (at.Host->KeepTrace) {
            at.Host->Trace +=
                at.Host->name_ + "." + std::to_string(at.Entry) + " " + Line(made) + "\n";
        }
        at.Host->Calls.push_back(std::move(made));
    }

    static const FakeHost::Seat* SeatAt(const FakeHost& host, std::int32_t channel)
    {
        if (channel < 0 || channel >= FakeHost::ChannelCount) {
            return nullptr;
        }
        return &host.Board[static_cast<std::size_t>(channel)];
    }

    static void QUOBRELL_STDCALL SendLine(std::uint32_t context, const char* text)
    {
        if (auto* at = Resolve(context)) {
            Record(*at, {Entry::SendLine, 0, -1, text, {}});
        }
    }

    static const char* QUOBRELL_STDCALL InputLine(std::uint32_t context, const char* prompt)
    {
        auto* at = Resolve(context);
        if (at == nullptr) {
            return "";
        }
        Record(*at, {Entry::InputLine, 0, -1, prompt, {}});
        return at->Host->Reply;
    }

    static std::uint32_t QUOBRELL_STDCALL IsOnline(std::uint32_t context, std::int32_t channel)
    {
        auto* at = Resolve(context);
        if (at == nullptr) {
            return 0;
        }
        Record(*at, {Entry::IsOnline, 0, channel, {}, {}});
        const auto* seat = SeatAt(*at->Host, channel);
        return seat != nullptr ? seat->Online : 0;
    }

    static void QUOBRELL_STDCALL GetUserData(TUserData* result, std::uint32_t context,
                                             std::int32_t channel)
    {
        auto* at = Resolve(context);
        if (at == nullptr) {
            return;
        }
        if (at->Host->OnGetUserData) {
            at->Host->OnGetUserData(channel);
        }
        Record(*at, {Entry::GetUserData, 0, channel, {}, {}});
        const auto* seat = SeatAt(*at->Host, channel);
        *result = seat != nullptr ? seat->User : MakeUser("", "", "");
    }

    static void QUOBRELL_STDCALL SendTelegram(std::uint32_t context, std::int32_t channel,
                                              const char* sender, const char* message)
    {
        if (auto* at = Resolve(context)) {
            Record(*at, {Entry::SendTelegram, 0, channel, message, sender});
        }
    }
};

FakeHost::FakeHost(std::string name) : name_(std::move(name))
{
    for (std::size_t k = 0; k < contexts_.size(); ++k) {
        contexts_[k] = {this, k};
    }
    LiveHosts().push_back(this);
}

FakeHost::~FakeHost()
{
    auto& hosts = LiveHosts();
    hosts.erase(std::find(hosts.begin(), hosts.end(), this));
}

void FakeHost::SeatUser(std::int32_t channel, std::string_view id, std::string_view handle,
                        std::string_view activity)
{
    auto& seat = Board.at(static_cast<std::size_t>(channel));
    seat.Online = 1;
    seat.User = MakeUser(id, handle, activity);
}

THostInterface FakeHost::Record() const
{
    THostInterface record{};
    std::memset(record.Unused, 0xEE, sizeof record.Unused);
    const auto forbidden = ForbiddenTable(std::make_index_sequence<HostCallbackCount>());
    for (std::size_t k = 0; k < HostCallbackCount; ++k) {
        record.Callbacks[k] = {forbidden[k],
                               static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&contexts_[k]))};
    }
    record.Callbacks[Entry::SendLine].Proc = reinterpret_cast<THostProc>(&Callbacks::SendLine);
    record.Callbacks[Entry::InputLine].Proc = reinterpret_cast<THostProc>(&Callbacks::InputLine);
    record.Callbacks[Entry::IsOnline].Proc = reinterpret_cast<THostProc>(&Callbacks::IsOnline);
    record.Callbacks[Entry::GetUserData].Proc =
        reinterpret_cast<THostProc>(&Callbacks::GetUserData);
    record.Callbacks[Entry::SendTelegram].Proc =
        reinterpret_cast<THostProc>(&Callbacks::SendTelegram);
    return record;
}

ExpectedTrace& ExpectedTrace::Add(std::size_t entry, std::string_view call)
{
    text_ += host_ + "." + std::to_string(entry) + " ";
    text_ += call;
    text_ += "\n";
    return *this;
}

ExpectedTrace& ExpectedTrace::SendLine(std::string_view text)
{
    return Add(Entry::SendLine, "SendLine " + Quote(text));
}

ExpectedTrace& ExpectedTrace::InputLine(std::string_view prompt)
{
    return Add(Entry::InputLine, "InputLine " + Quote(prompt));
}

ExpectedTrace& ExpectedTrace::IsOnline(std::int32_t first, std::int32_t last)
{
    for (std::int32_t channel = first; channel <= last; ++channel) {
        Add(Entry::IsOnline, "IsOnline " + std::to_string(channel));
    }
    return *this;
}

ExpectedTrace& ExpectedTrace::GetUserData(std::int32_t channel)
{
    return Add(Entry::GetUserData, "GetUserData " + std::to_string(channel));
}

ExpectedTrace& ExpectedTrace::SendTelegram(std::int32_t channel, std::string_view sender,
                                           std::string_view message)
{
    return Add(Entry::SendTelegram, "SendTelegram " + std::to_string(channel) + " " +
                                        Quote(sender) + " " + Quote(message));
}

}  // namespace quobrell::testing
