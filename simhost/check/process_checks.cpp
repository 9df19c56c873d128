// The checks that run the plug-in's code, and the process that runs one:
// the fixed answers, the instance table, a host at its limits and out of
// memory. The calling convention is checked on every call they make.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "check_host.h"
#include "checks.h"
#include "guarded.h"
#include "import_patch.h"
#include "protocol.h"
#include "session.h"
#include "simhost/cp932.h"
#include "simhost/trace.h"

namespace simhost::check {

namespace {

using quobrell::TInstallInformation;

Verdict Pass(std::string seen = {})
{
    return {Outcome::Pass, std::move(seen)};
}

Verdict Fail(std::string why)
{
    return {Outcome::Fail, std::move(why)};
}

// A text as a person reads it: decoded, line ends and quotes escaped.
std::string Shown(std::string_view cp932)
{
    std::string shown = "\"";
    for (const char c : Cp932ToUtf8(cp932)) {
        shown += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : c == '"' ? std::string("\\\"")
                                                                                          : std::string(1, c);
    }
    return shown + "\"";
}

Verdict FixedText(std::uint32_t address, const char* what)
{
    std::string text;
    // The export's result is an address in EAX.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    const std::string problem = WhyNotAText(reinterpret_cast<const char*>(static_cast<std::uintptr_t>(address)), text);
    if (!problem.empty()) {
        return Fail(std::string(what) + "'s text " + problem);
    }
    return Pass(Shown(text));
}

// Each export once at each stack alignment: the fixed ones are called no
// more than this in a whole run.
constexpr int EveryAlignment = 4;

Verdict FixedTexts(Session& session, std::uint32_t (Session::*answer)(), const char* what)
{
    Verdict verdict;
    for (int k = 0; k < EveryAlignment; ++k) {
        const Verdict seen = FixedText((session.*answer)(), what);
        if (k == 0 || seen.Kind != Outcome::Pass) {
            verdict = seen;
        }
        if (seen.Kind != Outcome::Pass) {
            break;
        }
    }
    return verdict;
}

Verdict NameText(Session& session)
{
    return FixedTexts(session, &Session::Name, "Name");
}

Verdict InformationText(Session& session)
{
    return FixedTexts(session, &Session::Information, "Information");
}

Verdict InstallWithinRecord(Session& session)
{
    for (int k = 0; k < EveryAlignment; ++k) {
        const GuardedBlock record(sizeof(TInstallInformation), "the install record");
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

// Create for every channel of the table, then Call and Free for each in
// turn: nothing may come for a channel after its Free.
Verdict EveryChannel(Session& session, CheckHost& host)
{
    for (std::int32_t channel = 0; channel < quobrell::InstanceCount; ++channel) {
        session.Create(host, channel);
    }
    const std::uint8_t during = session.IsCalled();
    for (std::int32_t channel = 0; channel < quobrell::InstanceCount; ++channel) {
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

Verdict EveryChannelSurvived(Session& session)
{
    CheckHost host(OrdinaryBoard());
    return EveryChannel(session, host);
}

template <CallRule Rule>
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

// One command for the user on channel 3 against a host answering so.
Verdict CommandSurvived(Session& session, const HostAnswers& answers)
{
    CheckHost host(answers);
    session.Create(host, 3);
    session.Call(host, 3);
    session.Free(host, 3);
    return Pass();
}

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
    for (quobrell::TUserData& user : answers.Users) {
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
    for (std::size_t channel = 0; channel < answers.Users.size(); ++channel) {
        answers.Online.at(channel) = true;
        quobrell::TUserData& user = answers.Users.at(channel);
        user = answers.Users.at(3);
        user.Activity.Length = 4;
        std::memcpy(user.Activity.Text, "Chat", 4);
    }
    return CommandSurvived(session, answers);
}

Verdict NobodyOnline(Session& session)
{
    HostAnswers answers = OrdinaryBoard();
    answers.Online.fill(false);
    return CommandSurvived(session, answers);
}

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

// The checks that judge a rule of the host's entries on every channel come
// before the others: a breach one of those sees first is theirs.
constexpr std::array<ProcessCheck, 24> Table{{
    {"fixed.name_text", &NameText},
    {"fixed.information_text", &InformationText},
    {"fixed.install_information_within_204_bytes", &InstallWithinRecord},
    {"fixed.install_information_counts_within_16", &InstallCounts},
    {"fixed.setup_returns", &SetupReturns},
    {"table.is_called_before_create", &IsCalledBeforeCreate},
    {"table.every_channel", &EveryChannelSurvived},
    {"table.nothing_after_free", &EveryChannelKeeps<CallRule::AfterFree>},
    {"host.contexts_of_the_channel", &EveryChannelKeeps<CallRule::Context>},
    {"host.channels_asked_within_0_100", &EveryChannelKeeps<CallRule::ChannelRange>},
    {"host.texts_nul_ended_cp932", &EveryChannelKeeps<CallRule::Text>},
    {"host.is_online_asked_first", &EveryChannelKeeps<CallRule::OnlineFirst>},
    {"table.odd_channels", &OddChannels},
    {"table.second_create", &SecondCreate},
    {"host.reply_null", &ReplyOf<Reply::Null>},
    {"host.reply_empty", &ReplyOf<Reply::Empty>},
    {"host.reply_255_bytes_at_guard_page", &ReplyOf<Reply::UnendedAtGuard>},
    {"host.is_online_2", &IsOnlineAnswer<2>},
    {"host.is_online_255", &IsOnlineAnswer<255>},
    {"host.is_online_0x101", &IsOnlineAnswer<0x101>},
    {"host.user_data_over_capacity", &UserDataOverCapacity},
    {"host.chat_of_101_users", &ChatOf101},
    {"host.nobody_online", &NobodyOnline},
    {"oom.create_without_memory", &CreateWithoutMemory},
}};

// Message boxes the plug-in shows are caught, said and answered OK.
int WINAPI CaughtMessageBoxA(HWND /*owner*/, LPCSTR text, LPCSTR caption, UINT /*type*/)
{
    Say("BOX " + Cp932ToUtf8(text != nullptr ? text : "") + " (caption " +
        Cp932ToUtf8(caption != nullptr ? caption : "") + ")");
    return IDOK;
}
int WINAPI CaughtMessageBoxW(HWND /*owner*/, LPCWSTR text, LPCWSTR caption, UINT /*type*/)
{
    bool valid = false;
    Say("BOX " + Utf16ToUtf8(text != nullptr ? text : L"", valid) + " (caption " +
        Utf16ToUtf8(caption != nullptr ? caption : L"", valid) + ")");
    return IDOK;
}
int WINAPI CaughtMessageBoxExA(HWND owner, LPCSTR text, LPCSTR caption, UINT type, WORD /*language*/)
{
    return CaughtMessageBoxA(owner, text, caption, type);
}
int WINAPI CaughtMessageBoxExW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, WORD /*language*/)
{
    return CaughtMessageBoxW(owner, text, caption, type);
}

// "0x1234abcd" without the heap.
std::size_t PutHex(char* text, std::size_t at, std::uint32_t value)
{
    constexpr const char* digits = "0123456789abcdef";
    text[at++] = '0';  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    text[at++] = 'x';  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    for (int shift = 28; shift >= 0; shift -= 4) {
        // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic)
        text[at++] = digits[(value >> static_cast<unsigned>(shift)) & 0xFU];
    }
    return at;
}

std::size_t Put(char* text, std::size_t at, std::size_t room, const char* what)
{
    while (*what != '\0' && at + 1 < room) {
        text[at++] = *what++;  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    }
    return at;
}

// Runs on what stack is left, even after a stack overflow: no heap, fixed
// buffers. The exit that follows skips the plug-in's detach, which could
// crash again.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* exception)
{
    static std::array<char, 1024> line{};
    static std::array<char, MAX_PATH + 1> module{};  // the last byte stays the NUL that XP may leave out
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    const auto address = reinterpret_cast<std::uintptr_t>(record.ExceptionAddress);
    std::size_t at = Put(line.data(), 0, line.size(), "@check CRASH ");
    at = PutHex(line.data(), at, static_cast<std::uint32_t>(record.ExceptionCode));
    line.at(at++) = ' ';
    at = PutHex(line.data(), at, static_cast<std::uint32_t>(address));
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(record.ExceptionAddress, &region, sizeof region) != 0 && region.AllocationBase != nullptr &&
        GetModuleFileNameA(static_cast<HMODULE>(region.AllocationBase), module.data(),
                           static_cast<DWORD>(module.size() - 1)) != 0) {
        const char* name = module.data();
        for (const char* c = module.data(); *c != '\0'; ++c) {  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
            if (*c == '\\' || *c == '/') {
                name = c + 1;  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
            }
        }
        at = Put(line.data(), at, line.size(), " ");
        at = Put(line.data(), at, line.size(), name);
        at = Put(line.data(), at, line.size(), "+");
        at = PutHex(line.data(), at,
                    static_cast<std::uint32_t>(address - reinterpret_cast<std::uintptr_t>(region.AllocationBase)));
    }
    if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2) {
        std::array<char, 256> guard{};
        if (DescribeHostTouch(record.ExceptionInformation[1], guard.data(), guard.size()) != 0) {
            at = Put(line.data(), at, line.size(), " ");
            at = Put(line.data(), at, line.size(), guard.data());
        } else if (DescribeGuardHit(record.ExceptionInformation[1], guard.data(), guard.size()) != 0) {
            at = Put(line.data(), at, line.size(), record.ExceptionInformation[0] == 1 ? " wrote " : " read ");
            at = Put(line.data(), at, line.size(), guard.data());
        }
    }
    line.at(at++) = '\n';
    // The stack alignment the export was entered with, for a crash that
    // happens at one alignment only.
    if (const std::uint32_t alignment = CallAlignmentNow(); alignment < 16) {
        at = Put(line.data(), at, line.size(), "@check ALIGNED ");
        line.at(at++) = static_cast<char>(alignment >= 10 ? '1' : '0' + alignment);
        if (alignment >= 10) {
            line.at(at++) = static_cast<char>('0' + alignment - 10);
        }
        line.at(at++) = '\n';
    }
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(at), &written, nullptr);
    TerminateProcess(GetCurrentProcess(), 0);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

std::span<const ProcessCheck> ProcessChecks()
{
    return Table;
}

void Say(std::string_view line)
{
    std::string text = std::string(ProtocolMark) + std::string(line) + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

int RunOneCheck(const std::string& name, const std::string& path)  // NOLINT(bugprone-easily-swappable-parameters)
{
    SetUnhandledExceptionFilter(&ReportCrash);
    const auto* check =
        std::find_if(Table.begin(), Table.end(), [&](const ProcessCheck& candidate) { return candidate.Name == name; });
    if (check == Table.end()) {
        Say("RESULT FAIL there is no check " + name);
        return 0;
    }
    Session session(path, static_cast<std::uint32_t>(check - Table.begin()));
    if (!session.Loaded()) {
        Say("RESULT FAIL " + session.Problem());
        return 0;
    }
    static const std::array<Replacement, 4> boxes{{
        {"MessageBoxA", reinterpret_cast<const void*>(&CaughtMessageBoxA)},
        {"MessageBoxW", reinterpret_cast<const void*>(&CaughtMessageBoxW)},
        {"MessageBoxExA", reinterpret_cast<const void*>(&CaughtMessageBoxExA)},
        {"MessageBoxExW", reinterpret_cast<const void*>(&CaughtMessageBoxExW)},
    }};
    Verdict verdict;
    if (const std::optional<std::string> missing = session.Missing({"Name", "Information", "InstallInformation",
                                                                     "Setup", "IsCalled", "Create", "Call", "Free"})) {
        verdict = {Outcome::NotRun, "not checked: the plug-in exports no " + *missing};
    } else {
        const ImportPatch caught(session.Module(), boxes);
        verdict = check->Run(session);
    }
    session.Unload();
    const char* kind = verdict.Kind == Outcome::Fail ? "FAIL" : verdict.Kind == Outcome::NotRun ? "NOTRUN" : "PASS";
    Say(std::string("RESULT ") + kind + " " + verdict.Reason);
    return 0;
}

}  // namespace simhost::check
