// Each check measures before and after 200 commands on channel 3 of the
// ordinary board, after one command first, so that what a plug-in sets up
// once (a table, a runtime's heap) is not counted.
#include "simhost/check/rules/harm_checks.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "simhost/check/harness/check_host.h"
#include "simhost/check/harness/child_runtime.h"
#include "simhost/check/harness/import_patch.h"
#include "simhost/check/harness/session.h"
#include "simhost/check/words/report_text.h"
#include "simhost/cp932.h"
#include "simhost/trace.h"

namespace simhost::check {

namespace {

constexpr int Pairs = 200;
constexpr std::int64_t MostBytesPerPair = std::int64_t{64} * 1024;

Verdict Pass(std::string seen = {})
{
    return {Outcome::Pass, std::move(seen)};
}

// Committed private memory of the whole process: every heap, every
// VirtualAlloc, by a walk that Windows 2000 has.
std::int64_t CommittedPrivateBytes()
{
    std::int64_t total = 0;
    const auto* at = static_cast<const unsigned char*>(nullptr);
    MEMORY_BASIC_INFORMATION region{};
    while (VirtualQuery(at, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
            total += static_cast<std::int64_t>(region.RegionSize);
        }
        const auto* next = static_cast<const unsigned char*>(region.BaseAddress) + region.RegionSize;  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
        if (next <= at) {
            break;
        }
        at = next;
    }
    return total;
}

// GetProcessHandleCount is XP SP1 on: looked up, never imported. Where it
// is missing or counts none (Wine), the handles are counted by their values,
// which NT gives out from the lowest free one: each value a multiple of 4,
// up to a long run of free ones.
std::optional<std::uint32_t> HandleCount()
{
    using Counter = BOOL(WINAPI*)(HANDLE, PDWORD);
    static const auto count = reinterpret_cast<Counter>(  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetProcessHandleCount")));
    DWORD handles = 0;
    if (count != nullptr && count(GetCurrentProcess(), &handles) != FALSE && handles != 0) {
        return handles;
    }
    constexpr std::uintptr_t step = 4;
    constexpr std::uintptr_t freeRun = 1024 * step;
    std::uint32_t found = 0;
    for (std::uintptr_t value = step, last = 0; value - last <= freeRun; value += step) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) != FALSE) {  // NOLINT(performance-no-int-to-ptr)
            ++found;
            last = value;
        }
    }
    if (found == 0) {
        return std::nullopt;
    }
    return found;
}

std::string CurrentFolder()
{
    std::array<wchar_t, MAX_PATH + 1> folder{};
    GetCurrentDirectoryW(static_cast<DWORD>(folder.size() - 1), folder.data());
    bool valid = false;
    return Utf16ToUtf8(folder.data(), valid);
}

// GetErrorMode is Vista on: the mode is read back by setting it.
std::string ErrorMode()
{
    const UINT mode = SetErrorMode(0);
    SetErrorMode(mode);
    return HexWord(mode);
}

std::string FpuControls()
{
    std::uint16_t control = 0;
    asm volatile("fnstcw %0" : "=m"(control));
    std::string shown = "x87 control word " + Hex4(control);
    if (HasSse()) {
        std::uint32_t mxcsr = 0;
        asm volatile("stmxcsr %0" : "=m"(mxcsr));
        shown += ", MXCSR " + Hex4(mxcsr & MxcsrControlBits);
    }
    return shown;
}

// The process's state a plug-in may change and a host does not look at
// again; the floating-point controls are those between export calls (the
// calling-convention checks judge each call's own).
struct StateProbe {
    const char* What;  // cppcheck-suppress unusedStructMember ; read through States
    std::string (*Read)();  // cppcheck-suppress unusedStructMember ; read through States
};
constexpr std::array<StateProbe, 3> States{{
    {"the current folder", &CurrentFolder},
    {"the error mode", &ErrorMode},
    {"the floating-point controls", &FpuControls},
}};

struct Measured {
    std::int64_t Bytes = 0;
    std::optional<std::uint32_t> Handles;
};

Measured Measure()
{
    return {CommittedPrivateBytes(), HandleCount()};
}

struct PairsSeen {
    Measured Before;
    Measured After;
    std::string Changed;  // the first state changed, by which call, from what to what
};

// One command; the first state it changed, named with the call.
void Command(Session& session, CheckHost& host, PairsSeen& seen)
{
    for (int step = 0; step < 3; ++step) {
        std::array<std::string, States.size()> before{};
        for (std::size_t k = 0; k < States.size(); ++k) {
            before.at(k) = States.at(k).Read();
        }
        const char* call = step == 0 ? "Create(3)" : step == 1 ? "Call(3)" : "Free(3)";
        if (step == 0) {
            session.Create(host, 3);
        } else if (step == 1) {
            session.Call(host, 3);
        } else {
            session.Free(host, 3);
        }
        for (std::size_t k = 0; k < States.size() && seen.Changed.empty(); ++k) {
            const std::string after = States.at(k).Read();
            if (after != before.at(k)) {
                seen.Changed = std::string(call) + " changed " + States.at(k).What + " from " + Quoted(before.at(k)) +
                               " to " + Quoted(after);
            }
        }
    }
}

PairsSeen RunPairs(Session& session, const HostAnswers& answers)
{
    CheckHost host(answers);
    PairsSeen seen;
    Command(session, host, seen);
    seen.Before = Measure();
    for (int pair = 0; pair < Pairs; ++pair) {
        Command(session, host, seen);
    }
    seen.After = Measure();
    return seen;
}

std::string KiB(std::int64_t bytes)
{
    return std::to_string(bytes / 1024) + " KiB";
}

// Who released the host's reply, and how often; static, for the stand-ins.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables)
const char* ReleasedBy = nullptr;
int Releases = 0;
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables)

bool Released(const void* memory, const char* by)
{
    if (!IsReply(memory)) {
        return false;
    }
    if (Releases++ == 0) {
        ReleasedBy = by;
    }
    return true;
}

// The freeing functions, each of the calling convention and arguments of
// the one it stands in for: the reply stays, its release refused.
BOOL WINAPI WatchedHeapFree(HANDLE heap, DWORD flags, LPVOID memory)
{
    return Released(memory, "HeapFree") ? FALSE : HeapFree(heap, flags, memory);
}
HLOCAL WINAPI WatchedLocalFree(HLOCAL memory)
{
    return Released(memory, "LocalFree") ? memory : LocalFree(memory);
}
HGLOBAL WINAPI WatchedGlobalFree(HGLOBAL memory)
{
    return Released(memory, "GlobalFree") ? memory : GlobalFree(memory);
}
BOOL WINAPI WatchedVirtualFree(LPVOID memory, SIZE_T bytes, DWORD type)
{
    return Released(memory, "VirtualFree") ? FALSE : VirtualFree(memory, bytes, type);
}

}  // namespace

namespace {

Verdict MemoryGrowth(const PairsSeen& seen)
{
    const std::int64_t grown = seen.After.Bytes - seen.Before.Bytes;
    const std::string figure = "committed memory grew by " + KiB(grown) + " over " + std::to_string(Pairs) +
                               " Create, Call and Free, " + KiB(grown / Pairs) + " a command";
    if (grown / Pairs > MostBytesPerPair) {
        return {Outcome::Warn, figure + ", over the " + KiB(MostBytesPerPair) + " allowed"};
    }
    return Pass();
}

Verdict HandleGrowth(const PairsSeen& seen)
{
    if (!seen.Before.Handles || !seen.After.Handles) {
        return {Outcome::Note, "not measured: this Windows counted no handle of the process, by "
                               "GetProcessHandleCount (Windows XP SP1 on) or by GetHandleInformation"};
    }
    const auto grown = static_cast<std::int64_t>(*seen.After.Handles) - static_cast<std::int64_t>(*seen.Before.Handles);
    if (grown >= Pairs) {
        return {Outcome::Warn, "the process's handles grew by " + std::to_string(grown) + " over " +
                                   std::to_string(Pairs) + " Create, Call and Free, from " +
                                   std::to_string(*seen.Before.Handles) + " to " +
                                   std::to_string(*seen.After.Handles)};
    }
    return Pass();
}

void SayUnder(std::string_view check, const Verdict& verdict)
{
    const char* word = verdict.Kind == Outcome::Warn ? "WARN" : verdict.Kind == Outcome::Note ? "NOTE" : "PASS";
    ToChecker(Message::Convention, std::string(check) + " " + word + (verdict.Reason.empty() ? "" : " " + verdict.Reason));
}

}  // namespace

Verdict MemoryPerPair(Session& session)
{
    const PairsSeen seen = RunPairs(session, OrdinaryBoard());
    SayUnder(HandlesPerCallCheck, HandleGrowth(seen));
    SayUnder(ProcessStateKeptCheck, seen.Changed.empty() ? Pass() : Verdict{Outcome::Warn, seen.Changed});
    return MemoryGrowth(seen);
}

Verdict HarmSaid(const std::optional<std::string>& said)
{
    if (!said.has_value()) {
        return {Outcome::NotRun, "not measured: the process of harm.memory_per_pair ended before its 200 commands"};
    }
    // What InProcess adds: the check it was seen in.
    std::string_view text = *said;
    const std::size_t in = text.rfind(" (in ");
    text = text.substr(0, in);
    const std::size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    const std::string reason(space == std::string_view::npos ? std::string_view() : text.substr(space + 1));
    if (word == "WARN") {
        return {Outcome::Fail, reason};  // a hazard's row makes it a WARN
    }
    return {word == "NOTE" ? Outcome::Note : Outcome::Pass, reason};
}

Verdict ReplyKept(Session& session)
{
    static const std::array<Replacement, 4> watched{{
        {"HeapFree", reinterpret_cast<const void*>(&WatchedHeapFree)},
        {"LocalFree", reinterpret_cast<const void*>(&WatchedLocalFree)},
        {"GlobalFree", reinterpret_cast<const void*>(&WatchedGlobalFree)},
        {"VirtualFree", reinterpret_cast<const void*>(&WatchedVirtualFree)},
    }};
    HostAnswers answers = OrdinaryBoard();
    answers.ReplyReadOnly = true;
    {
        const ImportPatch patch(session.Module(), watched);
        (void)RunPairs(session, answers);
    }
    if (Releases > 0) {
        return {Outcome::Fail, "released InputLine's reply with " + std::string(ReleasedBy) + " (" +
                                   std::to_string(Releases) + (Releases == 1 ? " time" : " times") +
                                   "), which the host keeps and frees itself"};
    }
    return Pass();
}

}  // namespace simhost::check
