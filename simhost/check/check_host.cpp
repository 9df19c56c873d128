#include "check_host.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <utility>

#include "guarded.h"
#include "child_runtime.h"
#include "simhost/host.h"
#include "simhost/trace.h"

namespace simhost::check {

using quobrell::THostProc;
using quobrell::TUserData;
namespace Entry = quobrell::Entry;

namespace {

CheckHost* Current = nullptr;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
// The reply for Reply::UnendedAtGuard: 255 bytes, no NUL, then the guard.
std::unique_ptr<GuardedBlock> UnendedReply;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

constexpr std::size_t ReplyLimit = 255;
constexpr std::size_t TextLimit = 4096;

CheckHost& Host()
{
    if (Current == nullptr) {
        Say(Message::Result, "FAIL the plug-in called a host entry after the host had finished");
        TerminateProcess(GetCurrentProcess(), 0);
    }
    HostCalled();
    return *Current;
}

void QUOBRELL_STDCALL SendLineEntry(std::uint32_t context, const char* text)
{
    Host().SendLine(context, text);
}

const char* QUOBRELL_STDCALL InputLineEntry(std::uint32_t context, const char* prompt)
{
    return Host().InputLine(context, prompt);
}

// All of EAX: a host may leave more than the result byte in it.
std::uint32_t QUOBRELL_STDCALL IsOnlineEntry(std::uint32_t context, std::int32_t channel)
{
    return Host().IsOnline(context, channel);
}

void QUOBRELL_STDCALL GetUserDataEntry(TUserData* result, std::uint32_t context, std::int32_t channel)
{
    Host().GetUserData(result, context, channel);
}

void QUOBRELL_STDCALL SendTelegramEntry(std::uint32_t context, std::int32_t channel, const char* sender,
                                        const char* message)
{
    Host().SendTelegram(context, channel, sender, message);
}

// Its arguments are unknown, so nothing after it can be trusted: the check
// ends here, and the checker says it could not be made.
template <std::size_t Number>
[[noreturn]] void QUOBRELL_STDCALL OtherEntry(std::uint32_t /*context*/)
{
    Say(Message::Entry, std::to_string(Number));
    TerminateProcess(GetCurrentProcess(), 0);
    for (;;) {
    }
}

template <std::size_t... Numbers>
constexpr std::array<THostProc, sizeof...(Numbers)> OtherEntries(std::index_sequence<Numbers...> /*entries*/)
{
    return {reinterpret_cast<THostProc>(&OtherEntry<Numbers>)...};
}

std::array<THostProc, quobrell::HostCallbackCount> EntryProcs()
{
    auto procs = OtherEntries(std::make_index_sequence<quobrell::HostCallbackCount>());
    procs[Entry::SendLine] = reinterpret_cast<THostProc>(&SendLineEntry);
    procs[Entry::InputLine] = reinterpret_cast<THostProc>(&InputLineEntry);
    procs[Entry::IsOnline] = reinterpret_cast<THostProc>(&IsOnlineEntry);
    procs[Entry::GetUserData] = reinterpret_cast<THostProc>(&GetUserDataEntry);
    procs[Entry::SendTelegram] = reinterpret_cast<THostProc>(&SendTelegramEntry);
    return procs;
}

template <std::size_t Capacity>
void Put(quobrell::TCountedString<Capacity>& field, std::string_view text)
{
    field.Length = static_cast<std::uint8_t>(text.size());
    std::memcpy(field.Text, text.data(), text.size());
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the record's own order
TUserData User(std::string_view id, std::string_view handle, std::string_view activity)
{
    TUserData user{};
    std::memset(&user, '?', sizeof user);
    Put(user.Id, id);
    Put(user.Handle, handle);
    Put(user.Activity, activity);
    return user;
}

// Channels of a plug-in's record fit in the context's 16 bits, whatever
// the host passes for them.
std::int32_t ContextChannel(std::int32_t channel)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(channel) & 0xFFFFU);
}

}  // namespace

HostAnswers OrdinaryBoard()
{
    HostAnswers answers;
    const struct {
        std::int32_t Channel;
        const char* Id;
        const char* Handle;
        const char* Activity;
    } users[] = {{3, "U0003", "Taro", "Chat"}, {9, "U0009", "Hanako", "Chat"}, {42, "U0042", "Menu user", "Menu"},
                 {100, "U0100", "Last", "Chat"}};
    for (const auto& user : users) {
        const auto at = static_cast<std::size_t>(user.Channel);
        answers.Online.at(at) = true;
        answers.Users.at(at) = User(user.Id, user.Handle, user.Activity);
    }
    return answers;
}

CheckHost::CheckHost(const HostAnswers& answers) : answers_(answers)
{
    Current = this;
}

CheckHost::~CheckHost()
{
    Current = nullptr;
}

quobrell::THostInterface CheckHost::RecordFor(std::int32_t channel)
{
    static const std::array<THostProc, quobrell::HostCallbackCount> procs = EntryProcs();
    quobrell::THostInterface record{};
    for (std::size_t k = 0; quobrell::THostCallback& entry : record.Callbacks) {
        const std::uint32_t context = SimulatedHost::ContextFor(k, ContextChannel(channel));
        entry = {procs.at(k), context};
        contexts_[context] = {k, channel};
        ++k;
    }
    return record;
}

std::string CheckHost::Breach(CallRule rule) const
{
    const auto at = static_cast<std::size_t>(rule);
    if (count_.at(at) == 0) {
        return {};
    }
    return first_.at(at) + (count_.at(at) > 1 ? " (and " + Count(count_.at(at) - 1, "more call") + ")" : "");
}

void CheckHost::Breaks(CallRule rule, std::string what)
{
    const auto at = static_cast<std::size_t>(rule);
    if (count_.at(at)++ == 0) {
        first_.at(at) = std::move(what);
    }
}

void CheckHost::Observe(std::size_t entry, std::uint32_t context)
{
    const auto given = contexts_.find(context);
    if (given != contexts_.end() && freed_.contains(given->second.second)) {
        Breaks(CallRule::AfterFree, EntryName(entry) + " came with the context " + HexWord(context) +
                                        " of channel " + std::to_string(given->second.second) + " after Free(" +
                                        std::to_string(given->second.second) + ")");
        return;
    }
    if (!serving_.has_value()) {
        Breaks(CallRule::Context, EntryName(entry) + " was called outside any export call");
        return;
    }
    const std::uint32_t expected = SimulatedHost::ContextFor(entry, ContextChannel(*serving_));
    if (context != expected) {
        Breaks(CallRule::Context, EntryName(entry) + " was called with context " + HexWord(context) + ", not the " +
                                      HexWord(expected) + " given for it on channel " + std::to_string(*serving_));
    }
}

void CheckHost::CheckChannel(std::size_t entry, std::int32_t channel)
{
    if (channel < 0 || channel > quobrell::LastScannedChannel) {
        Breaks(CallRule::ChannelRange, EntryName(entry) + " was asked for channel " + std::to_string(channel) +
                                           ", outside 0.." + std::to_string(quobrell::LastScannedChannel));
    }
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): which text, and what it is called
void CheckHost::CheckText(std::size_t entry, const char* text, const char* what)
{
    std::string bytes;
    const std::string problem = WhyNotAText(text, bytes);
    if (!problem.empty()) {
        Breaks(CallRule::Text, EntryName(entry) + "'s " + what + " " + problem);
    }
}

void CheckHost::SendLine(std::uint32_t context, const char* text)
{
    Observe(Entry::SendLine, context);
    CheckText(Entry::SendLine, text, "text");
}

const char* CheckHost::InputLine(std::uint32_t context, const char* prompt)
{
    Observe(Entry::InputLine, context);
    CheckText(Entry::InputLine, prompt, "prompt");
    switch (answers_.Reply) {
    case Reply::Null: return nullptr;
    case Reply::Empty: reply_.clear(); return reply_.c_str();
    case Reply::UnendedAtGuard:
        if (!UnendedReply) {
            UnendedReply = std::make_unique<GuardedBlock>(ReplyLimit, "InputLine's reply");
            std::memset(UnendedReply->Data(), 'a', ReplyLimit);
        }
        return reinterpret_cast<const char*>(UnendedReply->Data());
    case Reply::Text: break;
    }
    reply_ = "check";
    return reply_.c_str();
}

// The entries take the host's arguments in the host's order.
// NOLINTBEGIN(bugprone-easily-swappable-parameters)
std::uint32_t CheckHost::IsOnline(std::uint32_t context, std::int32_t channel)
{
    Observe(Entry::IsOnline, context);
    CheckChannel(Entry::IsOnline, channel);
    const bool online =
        channel >= 0 && channel <= quobrell::LastScannedChannel && answers_.Online.at(static_cast<std::size_t>(channel));
    return online ? answers_.OnlineAnswer : 0;
}

void CheckHost::GetUserData(TUserData* result, std::uint32_t context, std::int32_t channel)
{
    Observe(Entry::GetUserData, context);
    CheckChannel(Entry::GetUserData, channel);
    if (result == nullptr) {
        Breaks(CallRule::Text, EntryName(Entry::GetUserData) + " was given a null result buffer");
        return;
    }
    const bool known = channel >= 0 && channel <= quobrell::LastScannedChannel;
    *result = known ? answers_.Users.at(static_cast<std::size_t>(channel)) : User("", "", "");
}

void CheckHost::SendTelegram(std::uint32_t context, std::int32_t channel, const char* sender, const char* message)
{
    Observe(Entry::SendTelegram, context);
    CheckChannel(Entry::SendTelegram, channel);
    CheckText(Entry::SendTelegram, sender, "sender");
    CheckText(Entry::SendTelegram, message, "message");
}
// NOLINTEND(bugprone-easily-swappable-parameters)

std::string WhyNotAText(const char* address, std::string& text)
{
    if (address == nullptr) {
        return "is null";
    }
    const std::size_t readable = ReadableBytes(address, TextLimit);
    const std::string_view bytes(address, readable);
    const std::size_t end = bytes.find('\0');
    if (end == std::string_view::npos) {
        return readable < TextLimit ? "has no NUL in the " + Count(readable, "byte") + " that may be read"
                                    : "has no NUL within " + std::to_string(TextLimit) + " bytes";
    }
    text.assign(address, end);
    if (!text.empty() &&
        MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0) == 0) {
        return "is not valid code page 932: " + HexBytes(text.substr(0, 32)) + (text.size() > 32 ? " ..." : "");
    }
    return {};
}

}  // namespace simhost::check
