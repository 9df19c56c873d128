// The checker's own process: the table's checks in its order, those on the
// file here, each of the others in a process of its own (this program,
// started again with --check-one), the calling-convention checks gathered
// from all their calls; one line each.
#include <windows.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <vector>

#include "check_host.h"
#include "check_table.h"
#include "check_process.h"
#include "checks.h"
#include "pe_file.h"
#include "protocol.h"
#include "simhost/cp932.h"
#include "simhost/files.h"
#include "simhost/trace.h"

namespace simhost::check {

namespace {

struct Line {
    std::string Name;
    Verdict Seen;
};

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

std::string ExceptionName(std::uint32_t code)
{
    const auto* known = std::find_if(ExceptionNames.begin(), ExceptionNames.end(),
                                     [&](const auto& entry) { return entry.first == code; });
    return known == ExceptionNames.end() ? std::string() : " (" + std::string(known->second) + ")";
}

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
};

Said Understand(const std::vector<Decoded>& messages)
{
    Said said;
    for (const Decoded& message : messages) {
        const std::string& text = message.Text;
        switch (message.Kind) {
        case Message::Doing: said.Doing = text; break;
        case Message::Convention: {
            const auto [check, reason] = FirstWord(text);
            said.Conventions.emplace_back(check, reason);
            break;
        }
        case Message::Box: said.Boxes.push_back("during " + said.Doing + ": \"" + text + "\""); break;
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
            break;
        }
        case Message::Aligned:
            if (said.Crashed) {
                said.Result->Reason += ", entered with ESP at " + text + " mod 16";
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
            said.Result = Verdict{kind == "FAIL"     ? Outcome::Fail
                                  : kind == "WARN"   ? Outcome::Warn
                                  : kind == "NOTRUN" ? Outcome::NotRun
                                                     : Outcome::Pass,
                                  std::string(reason)};
            break;
        }
        case Message::Alive:
        case Message::Count: break;
        }
    }
    return said;
}

struct Gathered {
    Verdict Seen;
    std::vector<std::pair<std::string, std::string>> Conventions;  // check, reason
    std::map<std::string, std::string> Breaches;                   // the rule's check, reason
};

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
        return {Outcome::Fail, "hung: " + doing + " had neither returned nor called the host after " + Seconds(quietMs)};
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
                                             " to standard output or error, which a host does not read: \"" +
                                             Bytes(run.Output) + (run.OutputBytes > run.Output.size() ? "...\"" : "\"") +
                                             (verdict.Reason.empty() ? "" : "; " + verdict.Reason)};
    }
    return verdict;
}

Gathered RunInItsProcess(const std::string& name, const std::string& path, DWORD quietMs, std::string& jobProblem)
{
    const ChildRun run = RunCheckProcess(name, path, quietMs);
    if (jobProblem.empty()) {
        jobProblem = run.JobProblem;
    }
    Said said = Understand(run.Messages);
    Gathered gathered;
    gathered.Conventions = said.Conventions;
    gathered.Breaches = said.Breaches;
    gathered.Seen = Judged(run, said, quietMs);
    return gathered;
}

// A reason may hold what the plug-in said: no byte of it may end the line
// or steer a terminal.
std::string Escaped(std::string_view text)
{
    constexpr const char* digits = "0123456789abcdef";
    std::string escaped;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            escaped.append("\\x").append(1, digits[byte >> 4U]).append(1, digits[byte & 0xFU]);
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// A rule of the host's entries broken in this check, though the rule's own
// check on every channel held: what this check's answers led to is this
// check's FAIL (a WARN for a check that rests on a hazard). Broken there
// too, it is that check's alone; and a check that runs before the rule's
// runs nothing that one does not.
void JudgeBreaches(const CheckRow& row, const std::map<std::string, std::string>& seenHere,
                   std::map<std::string, bool, std::less<>>& ruleHeld, Verdict& seen)
{
    const auto broken = [](const Verdict& v) { return v.Kind == Outcome::Fail || v.Kind == Outcome::Warn; };
    for (std::size_t rule = 0; rule < static_cast<std::size_t>(CallRule::Count); ++rule) {
        if (RuleCheck(static_cast<CallRule>(rule)) == row.Name) {
            ruleHeld[std::string(row.Name)] = !broken(seen);
            return;
        }
    }
    for (std::size_t rule = 0; rule < static_cast<std::size_t>(CallRule::Count); ++rule) {
        const std::string name(RuleCheck(static_cast<CallRule>(rule)));
        const auto breach = seenHere.find(name);
        const auto held = ruleHeld.find(name);
        if (!broken(seen) && breach != seenHere.end() && held != ruleHeld.end() && held->second) {
            const CheckRow* judged = FindCheck(name);
            seen = {judged != nullptr && judged->RestsOn == Basis::Hazard ? Outcome::Warn : Outcome::Fail,
                    breach->second};
            return;
        }
    }
}

// A FAIL rests on a rule only: what breaks a check that rests on a hazard
// is a WARN, and one that states a fact at most a NOTE.
Verdict OnItsBasis(const CheckRow& row, Verdict seen)
{
    if (row.RestsOn == Basis::Hazard && seen.Kind == Outcome::Fail) {
        seen.Kind = Outcome::Warn;
    }
    if (row.RestsOn == Basis::Fact && (seen.Kind == Outcome::Fail || seen.Kind == Outcome::Warn)) {
        seen.Kind = Outcome::Note;
    }
    return seen;
}

std::string Shown(const Line& line)
{
    static const std::map<Outcome, const char*> words{{Outcome::Pass, "PASS"},  {Outcome::Fail, "FAIL"}, {Outcome::Warn, "WARN"},
                                                      {Outcome::Note, "NOTE"},  {Outcome::NotRun, "NOTE"},
                                                      {Outcome::NotApplicable, "NOTE"}};
    return std::string(words.at(line.Seen.Kind)) + " " + line.Name +
           (line.Seen.Reason.empty() ? "" : ": " + Escaped(line.Seen.Reason)) + "\n";
}

std::string FileName(const std::string& shown)
{
    const std::size_t slash = shown.find_last_of("\\/");
    return slash == std::string::npos ? shown : shown.substr(slash + 1);
}

}  // namespace

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
int RunChecks(const std::string& path, const std::string& shown, const CheckSettings& settings, Terminal& terminal)
{
    const DWORD quietMs = settings.TimeoutSeconds * 1000;
    std::string jobProblem;
    const DWORD start = GetTickCount();
    const Result<FileStart> file = ReadFileStart(path);
    if (!file.Ok()) {
        terminal.Complain("cannot check the plug-in \"" + shown + "\": " + file.Problem());
        return NotADll;
    }
    if (const std::optional<std::string> problem = WhyNotA32BitDll(file.Value().Bytes, file.Value().Size)) {
        terminal.Complain("cannot check the plug-in \"" + shown + "\": " + *problem);
        return NotADll;
    }
    const Result<PeFacts> facts = ReadPeFacts(file.Value().Bytes);
    if (!facts.Ok()) {
        terminal.Complain("cannot check the plug-in \"" + shown + "\": " + facts.Problem());
        return NotADll;
    }

    terminal.Write("Checking " + shown + " against the host's rules for every plug-in\n");
    std::vector<Line> lines;
    // The first breach of each convention check, from every call.
    std::map<std::string, std::string, std::less<>> breaches;
    // The checks of the host entries' rules on every channel run so far,
    // and whether they held.
    std::map<std::string, bool, std::less<>> ruleHeld;
    for (const CheckRow& row : CheckTable()) {
        Verdict seen;
        if (row.OnFile != nullptr) {
            seen = row.OnFile(facts.Value());
        } else if (row.InProcess != nullptr) {
            Gathered gathered = RunInItsProcess(std::string(row.Name), path, quietMs, jobProblem);
            seen = std::move(gathered.Seen);
            for (const auto& [name, reason] : gathered.Conventions) {
                const CheckRow* judged = FindCheck(name);
                if (judged == nullptr || judged->FromCalls == nullptr) {
                    seen = {Outcome::Fail, "its process reported a breach of " + name + ", which is no convention check"};
                    continue;
                }
                breaches.emplace(name, reason + " (in " + std::string(row.Name) + ")");
            }
            JudgeBreaches(row, gathered.Breaches, ruleHeld, seen);
        } else {
            const auto breach = breaches.find(row.Name);
            seen = row.FromCalls(breach == breaches.end() ? std::nullopt : std::optional<std::string>(breach->second));
        }
        lines.push_back({std::string(row.Name), OnItsBasis(row, std::move(seen))});
        terminal.Write(Shown(lines.back()));
    }

    if (!jobProblem.empty()) {
        terminal.Write("NOTE the checks' processes could not be put in a job object of their own (" + jobProblem +
                       "): what a plug-in starts may outlive the checker\n");
    }
    const auto count = [&](Outcome kind) {
        return static_cast<std::size_t>(
            std::count_if(lines.begin(), lines.end(), [&](const Line& line) { return line.Seen.Kind == kind; }));
    };
    Tally tally;
    tally.Checks = lines.size();
    tally.Failed = count(Outcome::Fail);
    tally.Warned = count(Outcome::Warn);
    tally.NotRun = count(Outcome::NotRun);
    const Summary summary = Summarize(tally, settings.Strict);
    const DWORD tenths = (GetTickCount() - start + 50) / 100;
    terminal.Write(FileName(shown) + ": " + summary.Line + " (" + std::to_string(tenths / 10) + "." +
                   std::to_string(tenths % 10) + " s)\n");
    return summary.Status;
}

}  // namespace simhost::check
