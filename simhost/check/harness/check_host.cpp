#include "simhost/check/harness/check_host.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <utility>

#include "simhost/check/words/check_names.h"
#include "simhost/host_entries.h"
#include "simhost/host_rules.h"
#include "simhost/check/harness/entry_stubs.h"
#include "simhost/check/harness/guarded.h"
#include "simhost/check/harness/child_runtime.h"
#include "simhost/host.h"
#include "simhost/trace.h"

namespace simhost::check {

using zelvane::THostProc;
using zelvane::TUserData;
namespace Entry = zelvane::Entry;

namespace {

// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
CheckHost* Current = nullptr;
// InputLine's reply, its last byte before the guard page, and when the host
// took it back; it stays for the process, so that a touch after its time
// is named by its address.
std::unique_ptr<GuardedBlock> ReplyBlock;
std::string ReplyTakenBack;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

constexpr std::size_t ReplyLimit = 255;
constexpr std::size_t TextLimit = 4096;
// How far a text is followed to its NUL: far enough for any text a
// plug-in means, and a bound on the time a call of the host may take.
constexpr std::size_t TextScanLimit = std::size_t{4} << 20U;

// A second record for a channel has contexts of its own: this much more.
constexpr std::uint32_t GenerationStep = 0x01000000;

CheckHost& Host()
{
    if (Current == nullptr) {
        SayVerdict({Outcome::Fail, "the plug-in called a host entry after the host had finished"});
        TerminateProcess(GetCurrentProcess(), 0);
    }
    HostCalled();
    return *Current;
}

// How the record's entries reach this host. Another entry's arguments are
// unknown, so nothing after it can be trusted: the check ends there, and
// the checker says it could not be made.
struct CheckServed {
    static CheckHost& Serving() { return Host(); }
    static void AfterInputLine(const char* /*reply*/) {}
    [[noreturn]] static void Unexpected(std::size_t entry, std::uint32_t /*context*/)
    {
        Say(Message::Entry, std::to_string(entry));
        TerminateProcess(GetCurrentProcess(), 0);
        for (;;) {
        }
    }
};

template <std::size_t Capacity>
void Put(zelvane::TCountedString<Capacity>& field, std::string_view text)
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
    QuobrellEntryState.HasSse = HasSse() ? 1 : 0;
}

// Each broken rule again, with how many calls broke it.
CheckHost::~CheckHost()
{
    Current = nullptr;
    for (std::size_t rule = 0; rule < count_.size(); ++rule) {
        if (count_.at(rule) > 1) {
            Say(Message::Breach, std::string(RuleCheck(static_cast<HostRule>(rule))) + " " + Breach(static_cast<HostRule>(rule)));
        }
    }
}

std::string Hex4(std::uint32_t value)
{
    return "0x" + HexWord(value).substr(6);
}

zelvane::THostInterface CheckHost::RecordFor(std::int32_t channel)
{
    static const bool routed = [] {
        const std::array<THostProc, zelvane::HostCallbackCount> procs = HostEntries<CheckServed>::Procs();
        for (std::size_t k = 0; k < procs.size(); ++k) {
            QuobrellEntryTargets[k] = procs.at(k);  // NOLINT(cppcoreguidelines-pro-bounds-constant-array-index)
        }
        return true;
    }();
    (void)routed;
    const std::uint32_t generation = generation_[channel]++;
    zelvane::THostInterface record{};
    for (std::size_t k = 0; zelvane::THostCallback& entry : record.Callbacks) {
        const std::uint32_t context =
            SimulatedHost::ContextFor(k, ContextChannel(channel)) + generation * GenerationStep;
        // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-constant-array-index)
        entry = {QuobrellEntryStubs[k], context};
        contexts_[context] = {k, channel};
        ++k;
    }
    return record;
}

void CheckHost::Serving(std::optional<std::int32_t> channel, std::string_view doing)
{
    if (!channel.has_value() && ReplyBlock && !ReplyBlock->Revoked()) {
        ReplyTakenBack = "taken back when " + doing_ + " returned";
        ReplyBlock->Revoke(ReplyTakenBack);
    }
    serving_ = channel;
    doing_ = channel.has_value() ? std::string(doing) : std::string("no export call");
    answered_.clear();
}

std::string CheckHost::Breach(HostRule rule) const
{
    const auto at = static_cast<std::size_t>(rule);
    if (count_.at(at) == 0) {
        return {};
    }
    return first_.at(at) + (count_.at(at) > 1 ? " (and " + Count(count_.at(at) - 1, "more call") + ")" : "");
}

void CheckHost::Breaks(HostRule rule, std::string what)
{
    const auto at = static_cast<std::size_t>(rule);
    if (count_.at(at)++ == 0) {
        first_.at(at) = std::move(what);
        Say(Message::Breach, std::string(RuleCheck(rule)) + " " + first_.at(at));
    }
}

// The registers are the plug-in's here, but these the host's code needs as
// it set them; the reply the plug-in was given is the host's again.
void CheckHost::Enter(std::size_t entry)
{
    const EntryState state = QuobrellEntryState;
    const std::string where = EntryName(entry) + " was entered during " + doing_;
    if ((state.Eflags & 0x400U) != 0) {
        Say(Message::Convention, std::string(conv::DirectionFlagClear) + " " + where + " with the direction flag set");
    }
    if ((state.FpuControl & FpuControlBits) != (HostFpuControl & FpuControlBits)) {
        Say(Message::Convention, std::string(conv::FpuControlWordKept) + " " + where + " with the x87 control word " + Hex4(state.FpuControl) +
            ", not the host's " + Hex4(HostFpuControl));
    }
    if (state.HasSse != 0 && (state.Mxcsr & MxcsrControlBits) != (HostMxcsr & MxcsrControlBits)) {
        Say(Message::Convention, std::string(conv::MxcsrKept) + " " + where + " with MXCSR " + Hex4(state.Mxcsr) + ", not the host's " +
            Hex4(HostMxcsr));
    }
    if (ReplyBlock && !ReplyBlock->Revoked()) {
        ReplyTakenBack = "taken back at " + EntryName(entry) + ", the next host call";
        ReplyBlock->Revoke(ReplyTakenBack);
    }
}

void CheckHost::Breaks(const std::optional<simhost::Breach>& breach)
{
    if (breach.has_value()) {
        Breaks(breach->Rule, breach->What);
    }
}

void CheckHost::Observe(std::size_t entry, std::uint32_t context)
{
    const auto given = contexts_.find(context);
    if (given != contexts_.end() && freed_.contains(given->second.second)) {
        Breaks(AfterFree(entry, context, given->second.second));
        return;
    }
    if (!serving_.has_value()) {
        Breaks(OutsideAnyExportCall(entry));
        return;
    }
    const auto latest = generation_.find(*serving_);
    const std::uint32_t generation = latest == generation_.end() || latest->second == 0 ? 0 : latest->second - 1;
    const std::uint32_t expected =
        SimulatedHost::ContextFor(entry, ContextChannel(*serving_)) + generation * GenerationStep;
    const bool earlier = given != contexts_.end() && given->second == std::pair{entry, *serving_};
    Breaks(JudgeContext(entry, context, expected, *serving_, earlier));
}

void CheckHost::NeedsOnline(std::size_t entry, std::int32_t channel)
{
    if (entry == Entry::GetUserData && serving_ == channel) {
        return;
    }
    const auto answer = answered_.find(channel);
    Breaks(JudgeOnlineFirst(entry, channel, doing_,
                            answer == answered_.end() ? std::nullopt : std::optional<std::uint32_t>(answer->second)));
}

void CheckHost::CheckChannel(std::size_t entry, std::int32_t channel)
{
    Breaks(JudgeChannel(entry, channel));
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): which text, and what it is called
void CheckHost::CheckText(std::size_t entry, const char* text, const char* what)
{
    std::string bytes;
    const TextProblem problem = WhyNotAText(text, bytes);
    if (!problem.Why.empty()) {
        Breaks(problem.OnlyLong ? HostRule::LongText : HostRule::Text, EntryName(entry) + "'s " + what + " " + problem.Why);
    }
}

void CheckHost::SendLine(std::uint32_t context, const char* text)
{
    Enter(Entry::SendLine);
    Observe(Entry::SendLine, context);
    CheckText(Entry::SendLine, text, "text");
}

const char* CheckHost::InputLine(std::uint32_t context, const char* prompt)
{
    Enter(Entry::InputLine);
    Observe(Entry::InputLine, context);
    CheckText(Entry::InputLine, prompt, "prompt");
    std::string reply;
    switch (answers_.Reply) {
    case Reply::Null: return nullptr;
    case Reply::Empty: reply.assign(1, '\0'); break;
    case Reply::UnendedAtGuard: reply.assign(ReplyLimit, 'a'); break;
    case Reply::Text: reply.assign("check", sizeof "check"); break;
    }
    if (!ReplyBlock || ReplyBlock->Size() != reply.size()) {
        ReplyBlock = std::make_unique<GuardedBlock>(reply.size(), "InputLine's reply");
    }
    ReplyBlock->Restore();
    std::memcpy(ReplyBlock->Data(), reply.data(), reply.size());
    return reinterpret_cast<const char*>(ReplyBlock->Data());
}

// The entries take the host's arguments in the host's order.
// NOLINTBEGIN(bugprone-easily-swappable-parameters)
std::uint32_t CheckHost::IsOnline(std::uint32_t context, std::int32_t channel)
{
    Enter(Entry::IsOnline);
    Observe(Entry::IsOnline, context);
    CheckChannel(Entry::IsOnline, channel);
    const bool online =
        channel >= 0 && channel <= zelvane::LastScannedChannel && answers_.Online.at(static_cast<std::size_t>(channel));
    const std::uint32_t answer = online ? answers_.OnlineAnswer : 0;
    answered_[channel] = answer & 0xFFU;
    return answer;
}

void CheckHost::GetUserData(TUserData* result, std::uint32_t context, std::int32_t channel)
{
    Enter(Entry::GetUserData);
    Observe(Entry::GetUserData, context);
    CheckChannel(Entry::GetUserData, channel);
    NeedsOnline(Entry::GetUserData, channel);
    if (result == nullptr) {
        Breaks(HostRule::Text, EntryName(Entry::GetUserData) + " was given a null result buffer");
        return;
    }
    const bool known = channel >= 0 && channel <= zelvane::LastScannedChannel;
    const TUserData user = known ? answers_.Users.at(static_cast<std::size_t>(channel)) : User("", "", "");
    // As a host writes it: a buffer too small crashes here, and is named.
    const HostTouch touch(result, sizeof *result, "entry 13 GetUserData a result buffer");
    std::memcpy(result, &user, sizeof user);
}

void CheckHost::SendTelegram(std::uint32_t context, std::int32_t channel, const char* sender, const char* message)
{
    Enter(Entry::SendTelegram);
    Observe(Entry::SendTelegram, context);
    CheckChannel(Entry::SendTelegram, channel);
    NeedsOnline(Entry::SendTelegram, channel);
    CheckText(Entry::SendTelegram, sender, "sender");
    CheckText(Entry::SendTelegram, message, "message");
}
// NOLINTEND(bugprone-easily-swappable-parameters)

TextProblem WhyNotAText(const char* address, std::string& text)
{
    if (address == nullptr) {
        return {"is null"};
    }
    if (ReplyBlock && ReplyBlock->Revoked() && ReplyBlock->Holds(address)) {
        return {"at " + HexWord(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address))) +
                " is InputLine's reply, " + ReplyTakenBack};
    }
    const std::size_t readable = ReadableBytes(address, TextScanLimit);
    const std::string_view bytes(address, readable);
    const std::size_t end = bytes.find('\0');
    if (end == std::string_view::npos) {
        return {readable < TextScanLimit ? "has no NUL in the " + Count(readable, "byte") + " that may be read"
                                         : "has no NUL within " + Count(TextScanLimit, "byte")};
    }
    text.assign(address, end);
    if (!text.empty() &&
        MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0) == 0) {
        return {"is not valid code page 932: " + HexBytes(text.substr(0, 32)) + (text.size() > 32 ? " ..." : "")};
    }
    if (end >= TextLimit) {
        return {"is " + Count(end, "byte") + " long before its NUL, over the " + std::to_string(TextLimit) +
                    " a host may keep of a text",
                true};
    }
    return {};
}

}  // namespace simhost::check
