#include "simhost/check/harness/child_verdict.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>

#include "simhost/check/harness/check_process.h"
#include "simhost/check/harness/protocol.h"
#include "simhost/check/harness/session.h"
#include "simhost/check/words/exports.h"
#include "simhost/check/words/report_text.h"
#include "simhost/cp932.h"
#include "simhost/numbers.h"

namespace simhost::check {

namespace {

// The exceptions a plug-in's crash is seen with, by name.
constexpr std::array<std::pair<std::uint32_t, std::string_view>, 18> ExceptionNames{{
    {0xC0000005, "access violation"},
    {0xC00000FD, "stack overflow"},
    {0xC0000094, "integer division by zero"},
    {0xC0000095, "integer overflow"},
    {0xC000001D, "illegal instruction"},
    {0xC0000096, "privileged instruction"},
    {0x80000003, "breakpoint"},
    {0xC000008C, "array bounds exceeded"},
    {0xC000008D, "floating-point denormal operand"},
    {0xC000008E, "floating-point division by zero"},
    {0xC000008F, "floating-point inexact result"},
    {0xC0000090, "floating-point invalid operation"},
    {0xC0000091, "floating-point overflow"},
    {0xC0000092, "floating-point stack check"},
    {0xC0000093, "floating-point underflow"},
    {0xC0000409, "stack buffer overrun: a security check of the compiler's runtime ended it"},
    {0xC00002B4, "floating-point faults, SSE"},
    {0xC00002B5, "floating-point traps, SSE"},
}};

}  // namespace

std::string ExceptionName(std::uint32_t code)
{
    const auto* known = std::find_if(ExceptionNames.begin(), ExceptionNames.end(),
                                     [&](const auto& entry) { return entry.first == code; });
    return known == ExceptionNames.end() ? std::string() : " (" + std::string(known->second) + ")";
}

namespace {

// A CRASH line: code, address, module+offset, what was overrun.
std::string CrashReason(std::string_view said)
{
    const std::size_t space = said.find(' ');
    const std::string code(said.substr(0, space));
    std::string_view rest = space == std::string_view::npos ? std::string_view() : said.substr(space + 1);
    const std::size_t next = rest.find(' ');
    std::string where(rest.substr(0, next));
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
    std::string detail;
    if (!rest.empty() && rest.find('+') != std::string_view::npos && rest.find('+') < rest.find(' ')) {
        const std::size_t after = rest.find(' ');
        where = std::string(rest.substr(0, after));
        rest = after == std::string_view::npos ? std::string_view() : rest.substr(after + 1);
    }
    if (!rest.empty()) {
        detail = ": it " + std::string(rest);
    }
    return "crashed with exception " + code + ExceptionName(static_cast<std::uint32_t>(std::stoul(code, nullptr, 16))) +
           " at " + where + detail;
}

// What a check's process said: its result, if it said one, the message
// boxes it caught and the calling-convention rules broken; `doing` ends as
// the last thing it started.
struct Said {
    std::optional<Verdict> Result;
    std::vector<std::string> Boxes;
    std::vector<std::pair<std::string, std::string>> Conventions;
    std::map<std::string, std::string> Breaches;  // by the rule's check; the latest, with its count
    std::string Doing = "loading";
    bool Crashed = false;
    std::map<std::string, std::string> BreachedIn;  // by the rule's check: the export of its first breach
    std::optional<std::uint32_t> NotLoaded;
    bool Returned = false;
    std::string CrashedAt;
    // By export: the calls started, and those that returned.
    std::map<std::string, std::uint32_t, std::less<>> Started;
    std::map<std::string, std::uint32_t, std::less<>> ReturnedCalls;
    std::optional<RealignedCall> CrashedCall;  // the export call that crashed, at its alignment
    std::vector<std::string> Cover;  // what its stepped calls reached
};

// Whether what a check's process said it was doing is a call of an export.
bool IsExportCall(std::string_view doing)
{
    return std::any_of(PluginExports.begin(), PluginExports.end(), [&](const PluginExport& e) {
        return doing.starts_with(e.Name) && doing.substr(e.Name.size()).starts_with('(');
    });
}

std::string_view ExportOf(std::string_view doing)
{
    return doing.substr(0, doing.find('('));
}

// The export whose call runs now; empty outside one.
std::string_view ExportCalled(std::string_view doing)
{
    return IsExportCall(doing) ? ExportOf(doing) : std::string_view();
}

// "<code> <address> [<module>+<offset>] ...": the exception and its place.
std::string CrashPlace(std::string_view said)
{
    const auto [code, rest] = FirstWord(said);
    const auto [address, after] = FirstWord(rest);
    const std::string_view module = FirstWord(after).first;
    return std::string(code) + " at " + std::string(module.find('+') != std::string_view::npos ? module : address);
}

// The export call running when the process crashed, at the alignment it
// was entered with ("8"); none outside an export call.
std::optional<RealignedCall> CallOf(const Said& said, std::string_view alignment)
{
    const std::string_view name = ExportOf(said.Doing);
    const auto* e = std::find_if(PluginExports.begin(), PluginExports.end(),
                                 [&](const PluginExport& known) { return known.Name == name; });
    const auto started = said.Started.find(name);
    if (!IsExportCall(said.Doing) || e == PluginExports.end() || started == said.Started.end()) {
        return std::nullopt;
    }
    const std::uint32_t at = alignment == "12" ? 12 : alignment == "8" ? 8 : alignment == "4" ? 4 : 0;
    return RealignedCall{static_cast<Export>(e - PluginExports.begin()), started->second - 1, at};
}

Said Understand(const std::vector<Decoded>& messages)
{
    Said said;
    for (const Decoded& message : messages) {
        const std::string& text = message.Text;
        // What runs next, or the result, comes only once the call before returned.
        if ((message.Kind == Message::Doing || message.Kind == Message::Result) && !said.Crashed &&
            IsExportCall(said.Doing)) {
            said.Returned = true;
            ++said.ReturnedCalls[std::string(ExportOf(said.Doing))];
        }
        switch (message.Kind) {
        case Message::Doing:
            said.Doing = text;
            ++said.Started[std::string(ExportCalled(text))];
            break;
        case Message::Convention: {
            const auto [check, reason] = FirstWord(text);
            said.Conventions.emplace_back(check, reason);
            break;
        }
        case Message::Box: said.Boxes.push_back("during " + said.Doing + ": " + Quoted(text)); break;
        case Message::Entry:
            said.Result = Verdict{Outcome::NotRun, "not checked: calls entry " + text + " during " + said.Doing +
                                                       ", whose arguments this host does not know"};
            break;
        case Message::Crash: {
            // A crash after a failing result, as of a thread left running,
            // adds to its reason.
            const std::string crash = CrashReason(text) + " during " + said.Doing;
            const bool after = said.Result.has_value() && said.Result->Kind == Outcome::Fail;
            said.Result = Verdict{Outcome::Fail, after ? said.Result->Reason + ", and it then " + crash : crash};
            said.Crashed = true;
            said.CrashedAt = CrashPlace(text);
            break;
        }
        case Message::Aligned:
            if (said.Crashed) {
                said.Result->Reason += ", entered with ESP at " + text + " mod 16";
                said.CrashedCall = CallOf(said, text);
            }
            break;
        case Message::Hazard:
            if (said.Crashed) {
                said.Result->Kind = Outcome::Warn;
            }
            break;
        case Message::Breach: {
            const auto [check, reason] = FirstWord(text);
            said.Breaches[std::string(check)] = reason;
            said.BreachedIn.try_emplace(std::string(check), ExportCalled(said.Doing));
            break;
        }
        case Message::Result: {
            const auto [kind, reason] = FirstWord(text);
            if (kind == "NOTLOADED") {
                said.NotLoaded = static_cast<std::uint32_t>(std::stoul(std::string(reason)));
                said.Result = Verdict{Outcome::Fail, {}};
                break;
            }
            said.Result = Verdict{ReadSentWord(kind), std::string(reason)};
            break;
        }
        case Message::Cover: said.Cover.push_back(text); break;
        case Message::Alive:
        case Message::Count: break;
        }
    }
    return said;
}


// An exit status as a person reads it: an exception code in hex, named.
std::string Status(DWORD status)
{
    if (status >= 0x80000000U) {
        return HexWord(status) + ExceptionName(status);
    }
    return std::to_string(status);
}

std::string Seconds(DWORD ms)
{
    return std::to_string(ms / 1000) + " s";
}

}  // namespace

std::string HungWords(std::string_view doing, DWORD quietMs)
{
    return "hung: " + std::string(doing) + " had neither returned nor called the host after " + Seconds(quietMs);
}

namespace {

// Bytes of unknown encoding, as the plug-in wrote them: printable ASCII as
// it is, every other byte as \xNN.
std::string Bytes(std::string_view raw)
{
    constexpr const char* digits = "0123456789abcdef";
    std::string shown;
    for (const char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            shown += c;
        } else {
            shown.append("\\x").append(1, digits[byte >> 4U]).append(1, digits[byte & 0xFU]);
        }
    }
    return shown;
}

// What a check's process did, as its verdict: it holds only when the
// process reported to the end and then ended as agreed, in its time.
Verdict Judged(const ChildRun& run, Said& said, DWORD quietMs)
{
    const std::string& doing = said.Doing;
    std::optional<Verdict>& result = said.Result;
    // A crash ends the process there, whatever it is judged.
    const bool failed = result.has_value() &&
                        (result->Kind == Outcome::Fail || result->Kind == Outcome::NotRun || said.Crashed);
    switch (run.How) {
    case ChildRun::End::NotStarted: return {Outcome::Fail, "its process could not be started: " + run.Problem};
    case ChildRun::End::Tampered:
        return {Outcome::Fail, "something other than the checker wrote on its report channel during " + doing +
                                   ": \"" + Bytes(run.Problem) + "\""};
    case ChildRun::End::Flooded:
        return {Outcome::Fail, "flooded the checker's report channel (over " + std::to_string(ReportLimit) +
                                   " bytes) during " + doing};
    case ChildRun::End::Quiet:
        if (failed) {
            return *result;
        }
        if (result.has_value()) {
            return {Outcome::Fail, "its process had not ended " + Seconds(quietMs) + " after its last check"};
        }
        return {Outcome::Fail, HungWords(doing, quietMs)};
    case ChildRun::End::Exited: break;
    }
    if (failed) {
        return *result;
    }
    if (!result.has_value()) {
        return {Outcome::Fail, (run.ExitStatus >= 0x80000000U ? "the process ended past the checker's crash filter, "
                                                                "with status "
                                                              : "the plug-in ended the process with exit status ") +
                                   Status(run.ExitStatus) + " during " + doing};
    }
    if (!run.AgreedExit) {
        return {Outcome::Fail, "after its last check the process ended with exit status " + Status(run.ExitStatus) +
                                   ", not the checker's, during " + doing};
    }
    Verdict verdict = *result;
    const std::vector<std::string>& boxes = said.Boxes;
    if (!boxes.empty() && verdict.Kind == Outcome::Pass) {
        verdict = Verdict{Outcome::Note, "showed a message box " + boxes.front() +
                                             (boxes.size() > 1 ? " (and " + std::to_string(boxes.size() - 1) + " more)"
                                                               : "") +
                                             (verdict.Reason.empty() ? "" : "; " + verdict.Reason)};
    }
    if (run.OutputBytes > 0 && verdict.Kind == Outcome::Pass) {
        verdict = Verdict{Outcome::Note, "wrote " + std::to_string(run.OutputBytes) + " bytes" +
                                             " to standard output or error, which a host does not read, from " +
                                             Quoted(run.Output) + (verdict.Reason.empty() ? "" : "; " + verdict.Reason)};
    }
    return verdict;
}

// Whether the call is Create, Call or Free for a channel outside 0..99,
// which the host never passes them.
bool OutsideTheTable(std::string_view doing)
{
    const std::string_view name = ExportOf(doing);
    if (!IsExportCall(doing) || (name != "Create" && name != "Call" && name != "Free")) {
        return false;
    }
    const std::string_view number = doing.substr(name.size() + 1, doing.find(')') - name.size() - 1);
    std::int32_t channel = 0;
    const char* end = number.data() + number.size();
    const auto [stop, error] = std::from_chars(number.data(), end, channel);
    return error == std::errc() && stop == end && (channel < 0 || channel > 99);
}

// How the process ended, as Judged reads it, when the plug-in ended it.
ProcessEnd EndOf(const ChildRun& run, const Said& said)
{
    ProcessEnd end;
    end.Export = std::string(ExportOf(said.Doing));
    const bool failed = said.Result.has_value() &&
                        (said.Result->Kind == Outcome::Fail || said.Result->Kind == Outcome::NotRun);
    if (said.Crashed) {
        end.Way = ProcessEnd::How::Crashed;
        end.CrashedAt = said.CrashedAt;
    } else if (run.How == ChildRun::End::Tampered) {
        end.Way = ProcessEnd::How::Tampered;
    } else if (run.How == ChildRun::End::Flooded) {
        end.Way = ProcessEnd::How::Flooded;
    } else if (run.How == ChildRun::End::Quiet && !failed) {
        end.Way = ProcessEnd::How::Hung;
    } else if (run.How == ChildRun::End::Exited && !failed && (!said.Result.has_value() || !run.AgreedExit)) {
        end.Way = ProcessEnd::How::Exited;
        end.Status = run.ExitStatus;
    }
    return end;
}

// Whether the call that crashed returns when made again, in one more
// process each, at the other stack alignments: the one GCC's code expects
// first.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
bool ReturnedRealigned(const std::string& name, const std::string& path, DWORD quietMs, const std::wstring& options,
                       const RealignedCall& crashed)
{
    for (const std::uint32_t alignment : {12U, 8U, 4U, 0U}) {
        if (alignment == crashed.Alignment) {
            continue;
        }
        RealignedCall again = crashed;
        again.Alignment = alignment;
        const ChildRun run = RunCheckProcess(name, path, quietMs, options, "@" + RealignedText(again));
        const Said said = Understand(run.Messages);
        const auto returned = said.ReturnedCalls.find(Exported(crashed.Which).Name);
        if (returned != said.ReturnedCalls.end() && returned->second > crashed.Call) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string EndKey(const ProcessEnd& end)
{
    const std::string in = end.Export.empty() ? std::string() : " in " + end.Export;
    switch (end.Way) {
    case ProcessEnd::How::Agreed: return {};
    case ProcessEnd::How::Crashed: return "crash " + end.CrashedAt;
    case ProcessEnd::How::Exited: return "exit " + Status(end.Status) + in;
    case ProcessEnd::How::Hung: return "hang" + in;
    case ProcessEnd::How::Flooded: return "flood" + in;
    case ProcessEnd::How::Tampered: return "forged line" + in;
    }
    return {};
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
Gathered RunInItsProcess(const std::string& name, const std::string& path, DWORD quietMs,
                         const std::wstring& options, std::string& jobProblem, const std::string& plan)
{
    const ChildRun run = RunCheckProcess(name, path, quietMs, options, plan);
    if (jobProblem.empty()) {
        jobProblem = run.JobProblem;
    }
    Said said = Understand(run.Messages);
    Gathered gathered;
    gathered.Conventions = said.Conventions;
    gathered.Breaches = said.Breaches;
    gathered.BreachedIn = said.BreachedIn;
    gathered.End = EndOf(run, said);
    gathered.Seen = Judged(run, said, quietMs);
    // What ended a call the host never makes is a hazard, not a rule broken.
    if (gathered.Seen.Kind == Outcome::Fail && gathered.End.Way != ProcessEnd::How::Agreed &&
        OutsideTheTable(said.Doing)) {
        gathered.Seen.Kind = Outcome::Warn;
    }
    gathered.NotLoaded = said.NotLoaded;
    gathered.Returned = said.Returned;
    gathered.Cover = std::move(said.Cover);
    if (said.Crashed) {
        gathered.CrashedCall = said.CrashedCall;
    }
    return gathered;
}

// The hint rests on the crashing call run again, never on a guess.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
void HintByRerun(Gathered& gathered, const std::string& name, const std::string& path, DWORD quietMs,
                 const std::wstring& options, AlignmentReruns& reruns)
{
    if (!gathered.CrashedCall.has_value()) {
        return;
    }
    auto [known, added] = reruns.try_emplace(gathered.End.CrashedAt, false);
    if (added) {
        known->second = ReturnedRealigned(name, path, quietMs, options, *gathered.CrashedCall);
    }
    if (known->second) {
        gathered.MendToo = "called again at another stack alignment, the same call returned: build with "
                           "-mincoming-stack-boundary=2 or -mstackrealign";
    }
}

}  // namespace simhost::check
