#include "simhost/check/harness/child_runtime.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>

#include "simhost/check/harness/check_host.h"
#include "simhost/check/harness/entry_redirect.h"
#include "simhost/check/words/exports.h"
#include "simhost/check/harness/guarded.h"
#include "simhost/check/harness/import_patch.h"
#include "simhost/check/harness/plugin_threads.h"
#include "simhost/check/harness/session.h"
#include "simhost/check/harness/tracer.h"
#include "simhost/cp932.h"

namespace simhost::check {

namespace {

// How long a thread found at FreeLibrary is given to crash.
constexpr DWORD ThreadGraceMs = 2000;

// Where the report goes, with which mark: set once, before the plug-in is
// loaded. Without --report (a person running a check by hand), standard
// output with the mark "check".
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
HANDLE Report = nullptr;
std::array<char, 17> MarkText{'c', 'h', 'e', 'c', 'k'};
std::size_t MarkLength = 5;
// The export call running now, and the host calls it made.
std::array<char, 64> Doing{};
std::size_t DoingLength = 0;
unsigned HostCalls = 0;
DWORD LastSaid = 0;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

std::string_view MarkNow()
{
    return {MarkText.data(), MarkLength};
}

// The calls this process steps, as the checker chose them.
StepPlan Steps;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables): set once, with the report

// The one call made at an alignment of its own, when the checker asks.
std::optional<RealignedCall> Realigned;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables): set once, with the report

// "HANDLE:MARK[:PLAN][@CALL]" from the checker; false when it is not that.
bool OpenReport(std::string_view report)
{
    const std::size_t colon = report.find(':');
    if (colon == std::string_view::npos || colon == 0 || report.size() - colon - 1 < 16) {
        return false;
    }
    if (report.size() - colon - 1 > 16) {
        if (report[colon + 17] != ':') {
            return false;
        }
        std::string_view plan = report.substr(colon + 18);
        if (const std::size_t at = plan.find('@'); at != std::string_view::npos) {
            RealignedCall call;
            if (!ReadRealigned(plan.substr(at + 1), call)) {
                return false;
            }
            Realigned = call;
            plan = plan.substr(0, at);
        }
        if (!plan.empty() && !ReadStepPlan(plan, Steps)) {
            return false;
        }
        report = report.substr(0, colon + 17);
    }
    std::uintptr_t value = 0;
    for (const char c : report.substr(0, colon)) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<std::uintptr_t>(c - '0');
    }
    const std::string_view mark = report.substr(colon + 1);
    std::copy(mark.begin(), mark.end(), MarkText.begin());
    MarkLength = mark.size();
    Report = reinterpret_cast<HANDLE>(value);  // NOLINT(performance-no-int-to-ptr): the inherited handle's value
    // Nothing the plug-in starts gets it.
    SetHandleInformation(Report, HANDLE_FLAG_INHERIT, 0);
    return true;
}

// Message boxes the plug-in shows are caught, said and answered OK.
int WINAPI CaughtMessageBoxA(HWND /*owner*/, LPCSTR text, LPCSTR caption, UINT /*type*/)
{
    ToChecker(Message::Box, Cp932ToUtf8(text != nullptr ? text : "") + " (caption " +
                          Cp932ToUtf8(caption != nullptr ? caption : "") + ")");
    return IDOK;
}
int WINAPI CaughtMessageBoxW(HWND /*owner*/, LPCWSTR text, LPCWSTR caption, UINT /*type*/)
{
    bool valid = false;
    ToChecker(Message::Box, Utf16ToUtf8(text != nullptr ? text : L"", valid) + " (caption " +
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
int WINAPI CaughtMessageBoxIndirectA(const MSGBOXPARAMSA* box)
{
    return box == nullptr ? 0 : CaughtMessageBoxA(box->hwndOwner, box->lpszText, box->lpszCaption, box->dwStyle);
}
int WINAPI CaughtMessageBoxIndirectW(const MSGBOXPARAMSW* box)
{
    return box == nullptr ? 0 : CaughtMessageBoxW(box->hwndOwner, box->lpszText, box->lpszCaption, box->dwStyle);
}

// Every message box the process could show is caught in user32 itself,
// before the plug-in is loaded; only where that fails, the plug-in's own
// imports are patched once it is.
const std::array<Replacement, 6> Boxes{{
    {"MessageBoxA", reinterpret_cast<const void*>(&CaughtMessageBoxA)},
    {"MessageBoxW", reinterpret_cast<const void*>(&CaughtMessageBoxW)},
    {"MessageBoxExA", reinterpret_cast<const void*>(&CaughtMessageBoxExA)},
    {"MessageBoxExW", reinterpret_cast<const void*>(&CaughtMessageBoxExW)},
    {"MessageBoxIndirectA", reinterpret_cast<const void*>(&CaughtMessageBoxIndirectA)},
    {"MessageBoxIndirectW", reinterpret_cast<const void*>(&CaughtMessageBoxIndirectW)},
}};

bool CatchBoxesInUser32()
{
    return std::all_of(Boxes.begin(), Boxes.end(), [](const Replacement& box) {
        return RedirectEntry(L"user32.dll", box.Function, box.With);
    });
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
    bool hazard = false;
    const auto address = reinterpret_cast<std::uintptr_t>(record.ExceptionAddress);
    std::size_t at = PutHex(line.data(), 0, static_cast<std::uint32_t>(record.ExceptionCode));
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
        GuardRead read = GuardRead::Breach;
        if (DescribeHostTouch(record.ExceptionInformation[1], guard.data(), guard.size()) != 0) {
            at = Put(line.data(), at, line.size(), " ");
            at = Put(line.data(), at, line.size(), guard.data());
        } else if (DescribeGuardHit(record.ExceptionInformation[1], guard.data(), guard.size(), read) != 0) {
            const bool wrote = record.ExceptionInformation[0] == 1;
            at = Put(line.data(), at, line.size(), wrote ? " wrote " : " read ");
            at = Put(line.data(), at, line.size(), guard.data());
            hazard = !wrote && read == GuardRead::Hazard;
        }
    }
    ToChecker(Message::Crash, std::string_view(line.data(), at));
    if (hazard) {
        ToChecker(Message::Hazard, "a read past the record");
    }
    // The stack alignment the export was entered with, for a crash that
    // happens at one alignment only.
    if (const std::uint32_t alignment = CallAlignmentNow(); alignment < 16) {
        static std::array<char, 3> digits{};
        std::size_t length = 0;
        if (alignment >= 10) {
            digits.at(length++) = '1';
        }
        digits.at(length++) = static_cast<char>('0' + alignment % 10);
        ToChecker(Message::Aligned, std::string_view(digits.data(), length));
    }
    TerminateProcess(GetCurrentProcess(), 0);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void ToChecker(Message kind, std::string_view text)
{
    // One line at a time, from whichever thread; the buffer is static, for
    // the crash filter after a stack overflow.
    static std::atomic_flag busy = ATOMIC_FLAG_INIT;
    static std::array<char, MessageRoom> line{};
    while (busy.test_and_set(std::memory_order_acquire)) {
        Sleep(0);
    }
    const std::size_t length = EncodeMessage(MarkNow(), kind, text, line);
    DWORD written = 0;
    WriteFile(Report != nullptr ? Report : GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(length),
              &written, nullptr);
    if (kind == Message::Doing) {
        DoingLength = std::min(text.size(), Doing.size());
        std::copy_n(text.begin(), DoingLength, Doing.begin());
        HostCalls = 0;
    }
    LastSaid = GetTickCount();
    busy.clear(std::memory_order_release);
}

void SayVerdict(const Verdict& verdict)
{
    ToChecker(Message::Result, std::string(SentWord(verdict.Kind)) + " " + verdict.Reason);
}

void HostCalled()
{
    if (++HostCalls > HostCallLimit) {
        SayVerdict({Outcome::Fail, "made more than " + std::to_string(HostCallLimit) + " host calls within " +
                                 std::string(Doing.data(), DoingLength) +
                                 ", far more than a command needs: it would never return"});
        TerminateProcess(GetCurrentProcess(), AgreedExitStatus(MarkNow()));
    }
    if (GetTickCount() - LastSaid >= 1000) {
        ToChecker(Message::Alive, {});
    }
}

std::uint32_t NameRotation(std::string_view name)
{
    // FNV-1a: the same for a name wherever its row stands.
    const std::uint32_t hash = std::accumulate(name.begin(), name.end(), 2166136261U, [](std::uint32_t h, char c) {
        return (h ^ static_cast<unsigned char>(c)) * 16777619U;
    });
    return hash ^ (hash >> 16U);
}

int RunInOwnProcess(const ChildCheck& check, const std::string& path, const std::optional<std::string>& report)
{
    if (report.has_value() && !OpenReport(*report)) {
        return 2;
    }
    SetUnhandledExceptionFilter(&ReportCrash);
    // No box of Windows' own may wait for a click either: the process and
    // all it starts.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    const bool boxesCaught = CatchBoxesInUser32();
    const int agreed = static_cast<int>(AgreedExitStatus(MarkNow()));
    if (check.Run == nullptr) {
        SayVerdict({Outcome::Fail, "there is no check " + std::string(check.Name) + " to run in a process of its own"});
        return agreed;
    }
    CheckVaries(check.Name);
    // Each check starts the exports at another stack alignment, from its
    // name, not from where its row stands.
    const std::optional<PreferredPlace> place = ReadPreferredPlace(path);
    std::optional<AttachTrace> attach;
    bool valid = false;
    attach.emplace(Utf8ToUtf16(path, valid), place ? place->Base : 0, Steps);
    Session session(path, NameRotation(check.Name));
    attach.reset();
    if (Realigned.has_value()) {
        session.Realign(*Realigned);
    }
    if (!session.Loaded()) {
        // Windows refused the file: the checker names why, from the error.
        if (session.LoadError() != 0) {
            ToChecker(Message::Result, "NOTLOADED " + std::to_string(session.LoadError()));
        } else {
            SayVerdict({Outcome::Fail, session.Problem()});
        }
        return agreed;
    }
    Verdict verdict;
    if (const std::optional<std::string> missing = session.Missing()) {
        verdict = {Outcome::NotRun, "not checked: the plug-in exports no " + *missing};
    } else {
        const ImportPatch caught(session.Module(), boxesCaught ? std::span<const Replacement>() : Boxes);
        StartTracer(session.Module(), place ? place->Base : 0, Steps);
        verdict = check.Run(session);
    }
    // A thread of the plug-in's own still running when the host frees it
    // runs on in freed memory: decided before the call, so that it is the
    // same on every run.
    const std::optional<std::string> thread = RunningThreadOf(session.Module());
    session.Unload();
    SayCoverage();
    if (thread.has_value() && verdict.Kind != Outcome::Fail) {
        verdict = {Outcome::Fail, "a thread of the plug-in's, " + *thread + ", was still running at FreeLibrary"};
    }
    SayVerdict(verdict);
    if (thread.has_value()) {
        // Time for it to crash, said as a sign of life.
        for (DWORD waited = 0; waited < ThreadGraceMs; waited += 250) {
            Sleep(250);
            ToChecker(Message::Alive, {});
        }
    }
    // What runs after this, the plug-in's detach included, may still crash
    // or end the process otherwise: the checker then knows.
    return agreed;
}

}  // namespace simhost::check
