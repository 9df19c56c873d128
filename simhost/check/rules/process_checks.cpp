// The checks that run the plug-in's code: the fixed answers, the instance
// table, a host at its limits and out of memory. The calling convention is
// checked on every call they make.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "simhost/check/harness/check_host.h"
#include "simhost/check/harness/guarded.h"
#include "simhost/check/harness/import_patch.h"
#include "simhost/check/rules/process_checks.h"
#include "simhost/check/words/report_text.h"
#include "simhost/check/harness/session.h"
#include "simhost/cp932.h"
#include "simhost/trace.h"

namespace simhost::check {

namespace {

using zelvane::TInstallInformation;

Verdict Pass(std::string seen = {})
{
    return {Outcome::Pass, std::move(seen)};
}

Verdict Fail(std::string why)
{
    return {Outcome::Fail, std::move(why)};
}

// A text as a person reads it: decoded, escaped and cut as the report's
// lines quote the plug-in.
std::string Shown(std::string_view cp932)
{
    return Quoted(Cp932ToUtf8(cp932));
}

// Whether an address lies in the calling thread's stack, where the
// exports are called from: what an export left there is gone once it
// returns.
bool InCallersStack(std::uint32_t address)
{
    // The stack is one allocation: the one this function's own frame is in.
    const int here = 0;
    MEMORY_BASIC_INFORMATION stack{};
    MEMORY_BASIC_INFORMATION text{};
    return VirtualQuery(&here, &stack, sizeof stack) == sizeof stack &&
           VirtualQuery(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address)), &text, sizeof text) ==  // NOLINT(performance-no-int-to-ptr)
               sizeof text &&
           text.State == MEM_COMMIT && text.AllocationBase == stack.AllocationBase;
}

const char* AsText(std::uint32_t address)
{
    return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(address));  // NOLINT(performance-no-int-to-ptr)
}

Verdict FixedText(const Session& session, std::uint32_t address, const char* what, std::string& text)
{
    // The export's result is an address in EAX.
    if (InCallersStack(address)) {
        return Fail(std::string(what) + "'s text at " + HexWord(address) + " lies in the caller's stack: it is gone once " +
                    what + " returns");
    }
    const TextProblem problem = WhyNotAText(AsText(address), text);
    if (!problem.Why.empty()) {
        const std::string unrelocated =
            session.InPreferredPlaceOnly(address)
                ? ": " + HexWord(address) + " is where the DLL asked to be loaded, not where it was, an address left "
                                            "unrelocated"
                : "";
        return {problem.Only != TextProblem::Hazard::None ? Outcome::Warn : Outcome::Fail,
                std::string(what) + "'s text " + problem.Why + unrelocated};
    }
    if (text.empty()) {
        return {Outcome::Warn, std::string(what) + "'s text is empty: a host shows nothing for it"};
    }
    return Pass(Shown(text));
}

// Each export once at each stack alignment: the fixed ones are called no
// more than this in a whole run.
constexpr int EveryAlignment = 4;

// cppcheck-suppress constParameter ; the exports are called through it
Verdict FixedTexts(Session& session, std::uint32_t (Session::*answer)(), const char* what)
{
    Verdict verdict;
    std::string text;
    for (int k = 0; k < EveryAlignment; ++k) {
        const Verdict seen = FixedText(session, (session.*answer)(), what, text);
        if (k == 0 || seen.Kind != Outcome::Pass) {
            verdict = seen;
        }
        if (seen.Kind != Outcome::Pass) {
            break;
        }
    }
    return verdict;
}
}  // namespace

Verdict NameText(Session& session)
{
    return FixedTexts(session, &Session::Name, "Name");
}

Verdict InformationText(Session& session)
{
    return FixedTexts(session, &Session::Information, "Information");
}

Verdict TextsKept(Session& session)
{
    struct Kept {
        const char* What;
        std::uint32_t Address;
        std::string Text;
    };
    std::array<Kept, 2> kept{{{"Name", session.Name(), {}}, {"Information", session.Information(), {}}}};
    for (Kept& text : kept) {
        const TextProblem problem = WhyNotAText(AsText(text.Address), text.Text);
        if (InCallersStack(text.Address) || (!problem.Why.empty() && problem.Only == TextProblem::Hazard::None)) {
            return {Outcome::NotRun, std::string("not run: ") + text.What + " gave no text to read again"};
        }
    }
    CheckHost host(OrdinaryBoard());
    session.Create(host, 3);
    session.Call(host, 3);
    session.Free(host, 3);
    for (const Kept& text : kept) {
        std::string now;
        const TextProblem problem = WhyNotAText(AsText(text.Address), now);
        if (!problem.Why.empty() || now != text.Text) {
            return {Outcome::Warn, std::string(text.What) + "'s text no longer reads the same once Create, Call and "
                                   "Free ran: " + Shown(text.Text) + " became " +
                                   (problem.Why.empty() ? Shown(now) : "a text that " + problem.Why) +
                                   "; a host may keep its address"};
        }
    }
    return Pass();
}

Verdict InstallWithinRecord(Session& session)
{
    for (int k = 0; k < EveryAlignment; ++k) {
        const GuardedBlock record(sizeof(TInstallInformation), "the install record", GuardRead::Hazard);
        session.InstallInformation(record.Data());
    }
    return Pass();
}

Verdict InstallCounts(Session& session)
{
    // Room after the record, so that an overrun is the other check's.
    std::array<unsigned char, sizeof(TInstallInformation) + 256> room{};
    session.InstallInformation(room.data());
    TInstallInformation record{};
    std::memcpy(&record, room.data(), sizeof record);
    for (std::size_t k = 0; k < std::size(record.Strings); ++k) {
        const std::size_t count = record.Strings[k].Length;  // NOLINT(cppcoreguidelines-pro-bounds-constant-array-index)
        if (count > 16) {
            return Fail("string " + std::to_string(k + 1) + " of the install record has the count " +
                        std::to_string(count) + ", over its capacity of 16");
        }
    }
    return Pass();
}

Verdict SetupReturns(Session& session)
{
    for (int k = 0; k < EveryAlignment; ++k) {
        session.Setup();
    }
    return Pass();
}

Verdict IsCalledBeforeCreate(Session& session)
{
    for (int k = 0; k < EveryAlignment; ++k) {
        if (const std::uint8_t any = session.IsCalled(); any != 0) {
            return Fail("IsCalled returned " + std::to_string(any) + " before any Create");
        }
    }
    return Pass();
}

namespace {

// Create for every channel of the table, then Call and Free for each in
// turn: nothing may come for a channel after its Free.
Verdict EveryChannel(Session& session, CheckHost& host)
{
    for (std::int32_t channel = 0; channel < zelvane::InstanceCount; ++channel) {
        session.Create(host, channel);
    }
    const std::uint8_t during = session.IsCalled();
    for (std::int32_t channel = 0; channel < zelvane::InstanceCount; ++channel) {
        session.Call(host, channel);
        session.Free(host, channel);
    }
    const std::uint8_t after = session.IsCalled();
    if (during != 1 || after != 0) {
        return Fail("IsCalled returned " + std::to_string(during) + " with an instance for every channel and " +
                    std::to_string(after) + " after all were freed, not 1 and 0");
    }
    return Pass();
}

}  // namespace

Verdict EveryChannelSurvived(Session& session)
{
    CheckHost host(OrdinaryBoard());
    return EveryChannel(session, host);
}

template <HostRule Rule>
Verdict EveryChannelKeeps(Session& session)
{
    CheckHost host(OrdinaryBoard());
    (void)EveryChannel(session, host);
    const std::string breach = host.Breach(Rule);
    return breach.empty() ? Pass() : Fail(breach);
}

Verdict OddChannels(Session& session)
{
    CheckHost host(OrdinaryBoard());
    for (const std::int32_t channel : {-1, 100, 1000}) {
        session.Create(host, channel);
        session.Call(host, channel);
        session.Free(host, channel);
    }
    return Pass();
}

// The second Create's record holds contexts of its own: a plug-in that kept
// the first one calls with contexts no longer given for the channel.
Verdict SecondCreate(Session& session)
{
    CheckHost host(OrdinaryBoard());
    session.Create(host, 5);
    session.Create(host, 5);
    session.Call(host, 5);
    session.Free(host, 5);
    return Pass();
}

namespace {

// One command for the user on channel 3 against a host answering so.
Verdict CommandSurvived(Session& session, const HostAnswers& answers)
{
    CheckHost host(answers);
    session.Create(host, 3);
    session.Call(host, 3);
    session.Free(host, 3);
    return Pass();
}

}  // namespace

template <Reply Kind>
Verdict ReplyOf(Session& session)
{
    HostAnswers answers = OrdinaryBoard();
    answers.Reply = Kind;
    return CommandSurvived(session, answers);
}

template <std::uint32_t Answer>
Verdict IsOnlineAnswer(Session& session)
{
    HostAnswers answers = OrdinaryBoard();
    answers.OnlineAnswer = Answer;
    return CommandSurvived(session, answers);
}

Verdict UserDataOverCapacity(Session& session)
{
    HostAnswers answers = OrdinaryBoard();
    answers.Filled = false;
    for (zelvane::TUserData& user : answers.Users) {
        std::memset(&user, 'x', sizeof user);
        user.Id.Length = 0xFF;
        user.Handle.Length = 0xFF;
        user.Activity.Length = 0xFF;
    }
    return CommandSurvived(session, answers);
}

Verdict ChatOf101(Session& session)
{
    HostAnswers answers = OrdinaryBoard();
    constexpr std::string_view handles = "TaroHanakoJiro5";
    for (std::size_t channel = 0; channel < answers.Users.size(); ++channel) {
        answers.Online.at(channel) = true;
        zelvane::TUserData& user = answers.Users.at(channel);
        user = answers.Users.at(3);
        user.Activity.Length = 4;
        std::memcpy(user.Activity.Text, "Chat", 4);
        // Handles of every length a field holds, 1 to 15 bytes; the
        // caller's, on channel 3, of 2.
        const std::size_t length = 1 + (channel + 13) % handles.size();
        user.Handle.Length = static_cast<std::uint8_t>(length);
        std::memcpy(user.Handle.Text, handles.data(), length);
    }
    return CommandSurvived(session, answers);
}

Verdict NobodyOnline(Session& session)
{
    HostAnswers answers = OrdinaryBoard();
    answers.Online.fill(false);
    return CommandSurvived(session, answers);
}

namespace {

// Allocators that fail, each of the calling convention and arguments of
// the one it stands in for.
LPVOID WINAPI FailHeapAlloc(HANDLE /*heap*/, DWORD /*flags*/, SIZE_T /*bytes*/)
{
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}
HLOCAL WINAPI FailLocalAlloc(UINT /*flags*/, SIZE_T /*bytes*/)
{
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}
HGLOBAL WINAPI FailGlobalAlloc(UINT /*flags*/, SIZE_T /*bytes*/)
{
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}
LPVOID WINAPI FailVirtualAlloc(LPVOID /*address*/, SIZE_T /*bytes*/, DWORD /*type*/, DWORD /*protect*/)
{
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}
LPVOID WINAPI FailHeapReAlloc(HANDLE /*heap*/, DWORD /*flags*/, LPVOID /*memory*/, SIZE_T /*bytes*/)
{
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}
extern "C" void* __cdecl FailMalloc(std::size_t /*bytes*/)
{
    return nullptr;
}
extern "C" void* __cdecl FailCalloc(std::size_t /*count*/, std::size_t /*bytes*/)
{
    return nullptr;
}
extern "C" void* __cdecl FailRealloc(void* /*memory*/, std::size_t /*bytes*/)
{
    return nullptr;
}
// The nothrow operator new of a runtime DLL. Its throwing form is left
// alone: no exception of this program's runtime may cross the plug-in's.
extern "C" void* __cdecl FailNothrowNew(std::size_t /*bytes*/, const void* /*tag*/)
{
    return nullptr;
}

}  // namespace

Verdict CreateWithoutMemory(Session& session)
{
    static const std::array<Replacement, 12> failing{{
        {"HeapAlloc", reinterpret_cast<const void*>(&FailHeapAlloc)},
        {"HeapReAlloc", reinterpret_cast<const void*>(&FailHeapReAlloc)},
        {"LocalAlloc", reinterpret_cast<const void*>(&FailLocalAlloc)},
        {"GlobalAlloc", reinterpret_cast<const void*>(&FailGlobalAlloc)},
        {"VirtualAlloc", reinterpret_cast<const void*>(&FailVirtualAlloc)},
        {"malloc", reinterpret_cast<const void*>(&FailMalloc)},
        {"calloc", reinterpret_cast<const void*>(&FailCalloc)},
        {"realloc", reinterpret_cast<const void*>(&FailRealloc)},
        {"_ZnwjRKSt9nothrow_t", reinterpret_cast<const void*>(&FailNothrowNew)},
        {"_ZnajRKSt9nothrow_t", reinterpret_cast<const void*>(&FailNothrowNew)},
        {"??2@YAPAXIABUnothrow_t@std@@@Z", reinterpret_cast<const void*>(&FailNothrowNew)},
        {"??_U@YAPAXIABUnothrow_t@std@@@Z", reinterpret_cast<const void*>(&FailNothrowNew)},
    }};
    CheckHost host(OrdinaryBoard());
    std::uint32_t instance = 0;
    std::string failed;
    {
        const ImportPatch patch(session.Module(), failing);
        for (const std::string& name : patch.Replaced()) {
            failed += (failed.empty() ? "" : ", ") + name;
        }
        instance = session.Create(host, 3);
    }
    session.Call(host, 3);
    session.Free(host, 3);
    if (failed.empty()) {
        return Pass("it imports no allocation function; nothing was made to fail");
    }
    return Pass("with " + failed + " failing, Create returned " +
                (instance == 0 ? std::string("null") : HexWord(instance)));
}

template Verdict EveryChannelKeeps<HostRule::AfterFree>(Session& session);
template Verdict EveryChannelKeeps<HostRule::Context>(Session& session);
template Verdict EveryChannelKeeps<HostRule::ChannelRange>(Session& session);
template Verdict EveryChannelKeeps<HostRule::Text>(Session& session);
template Verdict EveryChannelKeeps<HostRule::OnlineFirst>(Session& session);
template Verdict EveryChannelKeeps<HostRule::LongText>(Session& session);
template Verdict EveryChannelKeeps<HostRule::CutText>(Session& session);
template Verdict EveryChannelKeeps<HostRule::PastCount>(Session& session);
template Verdict EveryChannelKeeps<HostRule::Thread>(Session& session);
template Verdict ReplyOf<Reply::Null>(Session& session);
template Verdict ReplyOf<Reply::Empty>(Session& session);
template Verdict ReplyOf<Reply::UnendedAtGuard>(Session& session);
template Verdict IsOnlineAnswer<2>(Session& session);
template Verdict IsOnlineAnswer<255>(Session& session);
template Verdict IsOnlineAnswer<0x101>(Session& session);

}  // namespace simhost::check
