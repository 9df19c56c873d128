#include "simhost/check/harness/child_verdict.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>

#include "simhost/check/harness/check_process.h"
#include "simhost/check/harness/protocol.h"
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
    std::string_view MendToo;  // for a crash at one stack alignment
    std::optional<std::uint32_t> NotLoaded;
    bool Returned = false;
    std::string CrashedAt;
    std::set<std::string, std::less<>> ReturnedExports;  // by name: each call comes at the next alignment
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

// "<code> <address> [<module>+<offset>] ...": the exception and its place.
std::string CrashPlace(std::string_view said)
{
    const auto [code, rest] = FirstWord(said);
    const auto [address, after] = FirstWord(rest);
    const std::string_view module = FirstWord(after).first;
    return std::string(code) + " at " + std::string(module.find('+') != std::string_view::npos ? module : address);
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
            said.ReturnedExports.emplace(ExportOf(said.Doing));
        }
        switch (message.Kind) {
        case Message::Doing: said.Doing = text; break;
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
                // Only where the same export returned at another alignment.
                if (said.ReturnedExports.contains(ExportOf(said.Doing))) {
                    said.MendToo = "it returned at another stack alignment: build with -mincoming-stack-boundary=2 "
                                   "or -mstackrealign";
                }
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

}  // namespace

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
    gathered.Seen = Judged(run, said, quietMs);
    gathered.MendToo = said.MendToo;
    gathered.NotLoaded = said.NotLoaded;
    gathered.Returned = said.Returned;
    gathered.CrashedAt = said.CrashedAt;
    gathered.Cover = std::move(said.Cover);
    return gathered;
}

}  // namespace simhost::check
