#include "simhost/check/harness/check_host.h"
#include "simhost/check/harness/tracer.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <tuple>
#include <utility>

#include "simhost/check/words/check_names.h"
#include "simhost/cp932.h"
#include "simhost/host_entries.h"
#include "simhost/host_rules.h"
#include "simhost/check/harness/entry_stubs.h"
#include "simhost/check/harness/guarded.h"
#include "simhost/check/harness/child_runtime.h"
#include "simhost/check/harness/plugin_threads.h"
#include "simhost/host.h"
#include "simhost/trace.h"

namespace simhost::check {

using zelvane::THostProc;
using zelvane::TUserData;
namespace Entry = zelvane::Entry;

namespace {

// InputLine's replies, each with its last byte before the guard page, and
// when the host took it back. The latest few stay, each in a block of its
// own, so that a touch of an earlier one after its time is named by its
// address, not met by the next reply's bytes.
struct GivenReply {
    std::unique_ptr<GuardedBlock> Block;
    std::string TakenBack;
};
constexpr std::size_t RepliesKept = 4;

// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
CheckHost* Current = nullptr;
// Answers a call from a thread of the plug-in's own: nothing, touching no
// state of the export thread's host.
std::unique_ptr<CheckHost> Stray;
std::array<GivenReply, RepliesKept> Replies;
std::size_t LatestReply = 0;
std::vector<std::string> AuthorsReplies;
std::string PatternCheck;
std::string WithoutChannel;
// The thread the host calls the exports on, and what it is doing, for a
// call from another thread: read there without a lock, so a fixed buffer.
DWORD ExportThread = 0;
std::array<char, 96> ExportDoing{};
// 0 none, 1 being written by the thread, 2 written.
std::atomic<int> OtherThreadSaid{0};
std::string OtherThreadBreach;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

GivenReply* LiveReply()
{
    GivenReply& latest = Replies.at(LatestReply);
    return latest.Block && !latest.Block->Revoked() ? &latest : nullptr;
}

void TakeBack(const std::string& why)
{
    if (GivenReply* live = LiveReply()) {
        live->TakenBack = why;
        live->Block->Revoke(live->TakenBack);
    }
}

void NowDoing(const std::string& text)
{
    const std::size_t length = std::min(text.size(), ExportDoing.size() - 1);
    std::memcpy(ExportDoing.data(), text.data(), length);
    ExportDoing.at(length) = '\0';
}

// A call from a thread of the plug-in's own is said once, by thread and
// entry; the checker's host goes on.
void FromAnotherThread(std::size_t entry)
{
    int none = 0;
    if (OtherThreadSaid.compare_exchange_strong(none, 1)) {
        std::array<char, ExportDoing.size()> doing{};
        std::memcpy(doing.data(), ExportDoing.data(), doing.size() - 1);
        OtherThreadBreach = EntryName(entry) + " was called from " + ThisThread() +
                            ", not the thread the host calls the plug-in on, " + doing.data();
        OtherThreadSaid = 2;
        ToChecker(Message::Breach, std::string(RuleCheck(HostRule::Thread)) + " " + OtherThreadBreach);
    }
}

constexpr std::size_t ReplyLimit = 255;

// A second record for a channel has contexts of its own: this much more.
constexpr std::uint32_t GenerationStep = 0x01000000;

// Whether the code an entry returns to took the entry for a cdecl
// function: it removes the arguments again ("add esp, N") that the entry
// removed already, as compilers that push arguments do after a cdecl call.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
std::optional<std::string> CdeclCallSite(std::uint32_t returnAddress, std::size_t bytes)
{
    const auto* after = reinterpret_cast<const unsigned char*>(static_cast<std::uintptr_t>(returnAddress));  // NOLINT(performance-no-int-to-ptr)
    // A breakpoint of the tracer's may stand at the return address.
    if (bytes == 0 || ReadableBytes(after, 3) != 3 || CodeByte(after) != 0x83 || CodeByte(after + 1) != 0xC4 ||
        CodeByte(after + 2) != bytes) {
        return std::nullopt;
    }
    const std::string n = std::to_string(bytes);
    return "removes its " + n + " bytes of arguments again after it returned (add esp, " + n + ")";
}

CheckHost& Host(std::size_t entry)
{
    if (ExportThread != 0 && GetCurrentThreadId() != ExportThread && Stray) {
        FromAnotherThread(entry);
        return *Stray;
    }
    if (Current == nullptr) {
        SayVerdict({Outcome::Fail, "the plug-in called " + EntryName(entry) + " after the host had finished, " +
                                       ExportDoing.data()});
        TerminateProcess(GetCurrentProcess(), 0);
    }
    HostCalled();
    return *Current;
}

// How the record's entries reach this host. Another entry's arguments are
// unknown, so nothing after it can be trusted: the check ends there, and
// the checker says it could not be made.
struct CheckServed {
    static CheckHost& Serving(std::size_t entry) { return Host(entry); }
    static void AfterInputLine(const char* /*reply*/) {}
    [[noreturn]] static void Unexpected(std::size_t entry, std::uint32_t /*context*/)
    {
        ToChecker(Message::Entry, std::to_string(entry));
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

// The names online, for the reply set.
std::vector<std::string> OnlineNames(const HostAnswers& answers)
{
    std::vector<std::string> names;
    for (std::size_t channel = 0; channel < answers.Online.size(); ++channel) {
        if (answers.Online.at(channel)) {
            const TUserData& user = answers.Users.at(channel);
            names.emplace_back(user.Id.View());
            names.emplace_back(user.Handle.View());
        }
    }
    return names;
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

void CheckVaries(std::string_view check)
{
    PatternCheck = check;
}

void OwnReplies(std::vector<std::string> replies)
{
    AuthorsReplies = std::move(replies);
}

void ExportWithoutChannel(std::string_view doing)
{
    WithoutChannel = doing;
    if (!doing.empty()) {
        NowDoing("during " + WithoutChannel);
    }
}

CheckHost::CheckHost(const HostAnswers& answers)
    : answers_(answers), feed_(ReplySet(OnlineNames(answers), AuthorsReplies)), pattern_(PatternCheck)
{
    if (!Stray) {
        Stray.reset(new CheckHost(StrayTag{}));  // NOLINT(cppcoreguidelines-owning-memory): its constructor is private
    }
    Current = this;
    ExportThread = GetCurrentThreadId();
    QuobrellEntryState.HasSse = HasSse() ? 1 : 0;
    if (answers_.Filled) {
        FillUsers();
    }
}

CheckHost::CheckHost(StrayTag /*tag*/) : feed_({}), pattern_({}), stray_(true) {}

// Each field's bytes after its count, and the bytes never read, in the
// check's pattern; each field known again by what follows its count.
void CheckHost::FillUsers()
{
    for (std::size_t channel = 0; channel < answers_.Users.size(); ++channel) {
        TUserData& user = answers_.Users.at(channel);
        const std::size_t field = channel * 4;
        const auto pad = [&](auto& counted, std::size_t which) {
            const std::size_t count = std::min<std::size_t>(counted.Length, sizeof counted.Text);
            pattern_.Fill(counted.Text + count, sizeof counted.Text - count, field + which);
        };
        pad(user.Id, 0);
        pad(user.Handle, 1);
        pad(user.Activity, 2);
        pattern_.Fill(reinterpret_cast<char*>(user.Unused), sizeof user.Unused, field + 3);
        const auto* bytes = reinterpret_cast<const char*>(&user);
        const std::string_view record(bytes, sizeof user);
        const std::string of = " of channel " + std::to_string(channel) + "'s user data";
        const auto known = [&](const auto& counted, const char* name) {
            const auto at = static_cast<std::size_t>(counted.Text - bytes);
            const std::size_t count = std::min<std::size_t>(counted.Length, sizeof counted.Text);
            filled_.Add(std::string("the ") + name + of, record.substr(at, count), record.substr(at + count));
        };
        known(user.Id, "Id");
        known(user.Handle, "Handle");
        known(user.Activity, "Activity");
    }
}

// Each broken rule again, with how many calls broke it.
CheckHost::~CheckHost()
{
    if (stray_) {
        return;
    }
    Current = nullptr;
    for (std::size_t rule = 0; rule < count_.size(); ++rule) {
        if (count_.at(rule) > 1) {
            ToChecker(Message::Breach, std::string(RuleCheck(static_cast<HostRule>(rule))) + " " + Breach(static_cast<HostRule>(rule)));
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
    // What the host keeps after the entries, never for the plug-in.
    pattern_.Fill(reinterpret_cast<char*>(record.Unused), sizeof record.Unused,
                  static_cast<std::size_t>(zelvane::ScannedChannelCount) * 4);
    for (std::size_t k = 0; zelvane::THostCallback& entry : record.Callbacks) {
        const std::uint32_t context =
            SimulatedHost::ContextFor(k, ContextChannel(channel)) + generation * GenerationStep;
        // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-constant-array-index)
        entry = {QuobrellEntryStubs[k], context};
        contexts_[context] = {k, channel, generation};
        ++k;
    }
    return record;
}

void CheckHost::Serving(std::optional<std::int32_t> channel, std::string_view doing)
{
    if (!channel.has_value()) {
        TakeBack("taken back when " + doing_ + " returned");
        NowDoing("after " + doing_ + " returned");
    } else {
        NowDoing("during " + std::string(doing));
    }
    serving_ = channel;
    doing_ = channel.has_value() ? std::string(doing) : std::string("no export call");
    answered_.clear();
    userRecords_.clear();
}

std::string CheckHost::Breach(HostRule rule) const
{
    if (rule == HostRule::Thread) {
        return OtherThreadSaid == 2 ? OtherThreadBreach : std::string();
    }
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
        ToChecker(Message::Breach, std::string(RuleCheck(rule)) + " " + first_.at(at));
    }
}

// The registers are the plug-in's here, but these the host's code needs as
// it set them; the reply the plug-in was given is the host's again.
void CheckHost::Enter(std::size_t entry)
{
    const EntryState state = QuobrellEntryState;
    const std::string where = EntryName(entry) + " was entered during " + doing_;
    if ((state.Eflags & 0x400U) != 0) {
        ToChecker(Message::Convention, std::string(conv::DirectionFlagClear) + " " + where + " with the direction flag set");
    }
    if ((state.FpuControl & FpuControlBits) != (HostFpuControl & FpuControlBits)) {
        ToChecker(Message::Convention, std::string(conv::FpuControlWordKept) + " " + where + " with the x87 control word " + Hex4(state.FpuControl) +
            ", not the host's " + Hex4(HostFpuControl));
    }
    if (state.HasSse != 0 && (state.Mxcsr & MxcsrControlBits) != (HostMxcsr & MxcsrControlBits)) {
        ToChecker(Message::Convention, std::string(conv::MxcsrKept) + " " + where + " with MXCSR " + Hex4(state.Mxcsr) + ", not the host's " +
            Hex4(HostMxcsr));
    }
    if (const std::optional<std::string> site = CdeclCallSite(state.ReturnAddress, EntryArgumentBytes(entry))) {
        ToChecker(Message::Convention, std::string(conv::EntriesCalledStdcall) + " " + where + " from code that " + *site +
                                     ": the plug-in's pointer type for " + EntryName(entry) + " is not stdcall");
    }
    TakeBack("taken back at " + EntryName(entry) + ", the next host call");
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
    const std::string_view without = serving_.has_value() ? std::string_view() : std::string_view(WithoutChannel);
    if (given != contexts_.end() && given->second.Generation < deadBelow_[given->second.Channel]) {
        Breaks(AfterFree(entry, context, given->second.Channel, without));
        return;
    }
    if (!serving_.has_value()) {
        Breaks(OutsideAnyExportCall(entry, without));
        return;
    }
    const auto latest = generation_.find(*serving_);
    const std::uint32_t generation = latest == generation_.end() || latest->second == 0 ? 0 : latest->second - 1;
    const std::uint32_t expected =
        SimulatedHost::ContextFor(entry, ContextChannel(*serving_)) + generation * GenerationStep;
    const bool earlier =
        given != contexts_.end() && given->second.Entry == entry && given->second.Channel == *serving_;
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
// A counted string of a user record this host wrote, handed back as if it
// were a C text: what follows its count is the host's, not a NUL.
std::optional<std::string> CheckHost::CountedStringAsText(const char* text) const
{
    for (const TUserData* user : userRecords_) {
        const std::array<std::tuple<const char*, const char*, std::uint8_t>, 3> fields{{
            {"Id", user->Id.Text, user->Id.Length},
            {"Handle", user->Handle.Text, user->Handle.Length},
            {"Activity", user->Activity.Text, user->Activity.Length},
        }};
        for (const auto& [name, field, count] : fields) {
            if (text == field && std::string_view(text, ReadableBytes(text, count + 1U)).find('\0') > count) {
                return std::string("is the ") + name + " of the user record " + EntryName(Entry::GetUserData) +
                       " wrote, a counted string of " + Count(count, "byte") + ", read as a C text past its count";
            }
        }
    }
    return std::nullopt;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
void CheckHost::CheckText(std::size_t entry, const char* text, const char* what)
{
    if (const std::optional<std::string> counted = CountedStringAsText(text)) {
        Breaks(HostRule::Text, EntryName(entry) + "'s " + what + " " + *counted);
        return;
    }
    std::string bytes;
    const TextProblem problem = WhyNotAText(text, bytes);
    if (!problem.Why.empty()) {
        const HostRule rule = problem.Only == TextProblem::Hazard::Long           ? HostRule::LongText
                              : problem.Only == TextProblem::Hazard::CutCharacter ? HostRule::CutText
                                                                                  : HostRule::Text;
        Breaks(rule, EntryName(entry) + "'s " + what + " " + problem.Why);
    }
    if (const std::optional<std::string> field = filled_.ReadPast(bytes)) {
        Breaks(HostRule::PastCount, EntryName(entry) + "'s " + what + " holds the bytes after the count of " + *field +
                                        ": it was read past its count");
    }
}

void CheckHost::SendLine(std::uint32_t context, const char* text)
{
    if (stray_) {
        return;
    }
    Enter(Entry::SendLine);
    Observe(Entry::SendLine, context);
    CheckText(Entry::SendLine, text, "text");
}

const char* CheckHost::InputLine(std::uint32_t context, const char* prompt)
{
    if (stray_) {
        return "";
    }
    Enter(Entry::InputLine);
    Observe(Entry::InputLine, context);
    CheckText(Entry::InputLine, prompt, "prompt");
    std::string reply;
    switch (answers_.Reply) {
    case Reply::Null: return nullptr;
    case Reply::Empty: reply.assign(1, '\0'); break;
    case Reply::UnendedAtGuard: reply.assign(ReplyLimit, 'a'); break;
    case Reply::Text: reply = feed_.Next().Bytes + '\0'; break;
    }
    LatestReply = (LatestReply + 1) % Replies.size();
    GivenReply& given = Replies.at(LatestReply);
    if (!given.Block || given.Block->Size() != reply.size()) {
        given.Block = std::make_unique<GuardedBlock>(reply.size(), "InputLine's reply");
    }
    given.Block->Restore();
    std::memcpy(given.Block->Data(), reply.data(), reply.size());
    if (answers_.ReplyReadOnly) {
        given.Block->ReadOnly("the host's, which the plug-in may only read");
    }
    return reinterpret_cast<const char*>(given.Block->Data());
}

// The entries take the host's arguments in the host's order.
// NOLINTBEGIN(bugprone-easily-swappable-parameters)
std::uint32_t CheckHost::IsOnline(std::uint32_t context, std::int32_t channel)
{
    if (stray_) {
        return 0;
    }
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
    if (stray_) {
        return;
    }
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
    userRecords_.push_back(result);
}

void CheckHost::SendTelegram(std::uint32_t context, std::int32_t channel, const char* sender, const char* message)
{
    if (stray_) {
        return;
    }
    Enter(Entry::SendTelegram);
    Observe(Entry::SendTelegram, context);
    CheckChannel(Entry::SendTelegram, channel);
    NeedsOnline(Entry::SendTelegram, channel);
    CheckText(Entry::SendTelegram, sender, "sender");
    CheckText(Entry::SendTelegram, message, "message");
}
// NOLINTEND(bugprone-easily-swappable-parameters)

bool IsReply(const void* address)
{
    return std::any_of(Replies.begin(), Replies.end(),
                       [&](const GivenReply& given) { return given.Block && given.Block->Holds(address); });
}

TextProblem WhyNotAText(const char* address, std::string& text)
{
    if (address == nullptr) {
        return {std::string(NullTextWhy)};
    }
    const auto* taken = std::find_if(Replies.begin(), Replies.end(), [&](const GivenReply& given) {
        return given.Block && given.Block->Revoked() && given.Block->Holds(address);
    });
    if (taken != Replies.end()) {
        return {"at " + HexWord(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address))) +
                " is InputLine's reply, " + taken->TakenBack};
    }
    const std::string_view bytes(address, ReadableBytes(address, TextScanLimit));
    const std::size_t end = bytes.find('\0');
    if (end != std::string_view::npos) {
        text.assign(address, end);
    }
    const std::optional<TextFault> fault = JudgeText(bytes);
    if (!fault.has_value()) {
        return {};
    }
    return {fault->Why, fault->Rule == HostRule::LongText  ? TextProblem::Hazard::Long
                        : fault->Rule == HostRule::CutText ? TextProblem::Hazard::CutCharacter
                                                           : TextProblem::Hazard::None};
}

}  // namespace simhost::check
