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
#include "check_process.h"
#include "check_table.h"
#include "checks.h"
#include "coverage_report.h"
#include "exports.h"
#include "machine_report.h"
#include "output_file.h"
#include "pe_file.h"
#include "protocol.h"
#include "report.h"
#include "report_text.h"
#include "selection.h"
#include "simhost/cp932.h"
#include "simhost/files.h"
#include "simhost/trace.h"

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
    std::string_view MendToo;  // for a crash at one stack alignment
    std::vector<std::string> Cover;  // what its stepped calls reached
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
            break;
        }
        case Message::Aligned:
            if (said.Crashed) {
                said.Result->Reason += ", entered with ESP at " + text + " mod 16";
                said.MendToo = "if it crashes at some alignments only, build with -mincoming-stack-boundary=2 or "
                               "-mstackrealign";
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
        case Message::Cover: said.Cover.push_back(text); break;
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
    std::string_view MendToo;
    std::vector<std::string> Cover;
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
                                             " to standard output or error, which a host does not read, from " +
                                             Quoted(run.Output) + (verdict.Reason.empty() ? "" : "; " + verdict.Reason)};
    }
    return verdict;
}

Gathered RunInItsProcess(const std::string& name, const std::string& path, DWORD quietMs, std::string& jobProblem,
                         const std::string& plan)
{
    const ChildRun run = RunCheckProcess(name, path, quietMs, plan);
    if (jobProblem.empty()) {
        jobProblem = run.JobProblem;
    }
    Said said = Understand(run.Messages);
    Gathered gathered;
    gathered.Conventions = said.Conventions;
    gathered.Breaches = said.Breaches;
    gathered.Seen = Judged(run, said, quietMs);
    gathered.MendToo = said.MendToo;
    gathered.Cover = std::move(said.Cover);
    return gathered;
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

// The eight exports the file lacks by their plain names: without them no
// check that runs the plug-in can.
std::vector<std::string> MissingExports(const PeFacts& facts)
{
    std::vector<std::string> missing;
    for (const PluginExport& e : PluginExports) {
        if (std::none_of(facts.Exports.begin(), facts.Exports.end(),
                         [&](const ExportedName& exported) { return exported.Name == e.Name; })) {
            missing.emplace_back(e.Name);
        }
    }
    return missing;
}

std::string Listed(const std::vector<std::string>& names)
{
    std::string listed;
    for (std::size_t k = 0; k < names.size(); ++k) {
        listed += (k == 0 ? "" : k + 1 == names.size() ? " or " : ", ") + names[k];
    }
    return listed;
}

std::string FileName(const std::string& shown)
{
    const std::size_t slash = shown.find_last_of("\\/");
    return slash == std::string::npos ? shown : shown.substr(slash + 1);
}

// The files for machines, each created before any check runs.
using Outputs = std::vector<std::pair<const std::optional<std::string>*, OutputFile>>;

Result<Outputs> OpenOutputs(const CheckSettings& settings)
{
    Outputs outputs;
    for (const std::optional<std::string>* named : {&settings.JsonFile, &settings.JunitFile}) {
        if (named->has_value()) {
            Result<OutputFile> output = OutputFile::Create(**named);
            if (!output.Ok()) {
                return Result<Outputs>::Failure("cannot write \"" + **named + "\": " + output.Problem());
            }
            outputs.emplace_back(named, std::move(output.Value()));
        }
    }
    return outputs;
}

// What the whole file, read into `bytes`, tells the loader; the problem
// when it is no plug-in the host could load.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
Result<PeFacts> ReadCheckedFile(const std::string& path, const std::string& shown, std::string& bytes)
{
    const auto refused = [&](const std::string& problem) {
        return Result<PeFacts>::Failure("cannot check the plug-in \"" + shown + "\": " + problem);
    };
    Result<FileStart> file = ReadFileStart(path);
    if (!file.Ok()) {
        return refused(file.Problem());
    }
    if (const std::optional<std::string> problem = WhyNotA32BitDll(file.Value().Bytes, file.Value().Size)) {
        return refused(*problem);
    }
    Result<PeFacts> facts = ReadPeFacts(file.Value().Bytes);
    if (!facts.Ok()) {
        return refused(facts.Problem());
    }
    bytes = std::move(file.Value().Bytes);
    return facts;
}

// One run of the checks chosen, in the table's order, with what the earlier
// ones found for the later.
class CheckRun {
public:
    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
    CheckRun(const std::string& path, const PeFacts& facts, std::string_view bytes, DWORD quietMs, std::uint32_t budget)
        : path_(path), facts_(facts), quietMs_(quietMs), coverage_(budget, bytes), missing_(MissingExports(facts)),
          missingWhy_("the plug-in exports no " + Listed(missing_))
    {
    }

    // Without every export no check runs the plug-in, nor judges its calls:
    // one NOTE says so for all of them.
    [[nodiscard]] bool Grouped(const CheckRow& row) const { return !missing_.empty() && row.OnFile == nullptr; }
    [[nodiscard]] const std::string& GroupedWhy() const { return missingWhy_; }
    [[nodiscard]] const std::string& JobProblem() const { return jobProblem_; }
    [[nodiscard]] const CoverageTally& Coverage() const { return coverage_; }

    [[nodiscard]] Reported Run(const CheckRow& row, const Choice& choice)
    {
        const DWORD began = GetTickCount();
        Reported reported{&row, {}, 0, false, {}};
        if (choice.What == Chosen::Skipped) {
            reported.Seen = {Outcome::Skipped, choice.Reason};
        } else if (row.OnFile != nullptr) {
            reported.Seen = row.OnFile(facts_);
        } else if (Grouped(row)) {
            reported.Seen = {Outcome::NotRun, missingWhy_};
            reported.InGroupNote = true;
        } else if (row.InProcess != nullptr) {
            InProcess(row, reported);
        } else if (!callsMade_) {
            reported.Seen = {Outcome::NotRun, "not run: every check whose calls it judges was skipped"};
        } else {
            if (row.Name == CodeReachedCheck) {
                breaches_[std::string(row.Name)] = coverage_.Summary();
            }
            const auto breach = breaches_.find(row.Name);
            reported.Seen =
                row.FromCalls(breach == breaches_.end() ? std::nullopt : std::optional<std::string>(breach->second));
        }
        reported.Seen = OnItsBasis(row, std::move(reported.Seen));
        reported.Milliseconds = GetTickCount() - began;
        return reported;
    }

private:
    void InProcess(const CheckRow& row, Reported& reported)
    {
        Gathered gathered = RunInItsProcess(std::string(row.Name), path_, quietMs_, jobProblem_, coverage_.NextPlan());
        coverage_.Take(gathered.Cover);
        callsMade_ = true;
        Verdict& seen = reported.Seen;
        seen = std::move(gathered.Seen);
        reported.MendToo = gathered.MendToo;
        for (const auto& [name, reason] : gathered.Conventions) {
            const CheckRow* judged = FindCheck(name);
            if (judged == nullptr || judged->FromCalls == nullptr) {
                seen = {Outcome::Fail, "its process reported a breach of " + name + ", which is no convention check"};
                continue;
            }
            breaches_.emplace(name, reason + " (in " + std::string(row.Name) + ")");
        }
        JudgeBreaches(row, gathered.Breaches, ruleHeld_, seen);
    }

    const std::string& path_;
    const PeFacts& facts_;
    DWORD quietMs_;
    CoverageTally coverage_;
    std::vector<std::string> missing_;
    std::string missingWhy_;
    std::string jobProblem_;
    // The first breach of each convention check, from every call.
    std::map<std::string, std::string, std::less<>> breaches_;
    // The checks of the host entries' rules on every channel run so far,
    // and whether they held.
    std::map<std::string, bool, std::less<>> ruleHeld_;
    bool callsMade_ = false;
};

}  // namespace

int ListChecks(Terminal& terminal)
{
    terminal.Write(ListText(CheckTable()));
    return ChecksHeld;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
int RunChecks(const std::string& path, const std::string& shown, const CheckSettings& settings, Terminal& terminal)
{
    const DWORD start = GetTickCount();
    const std::span<const CheckRow> table = CheckTable();
    const Result<std::vector<Choice>> chosen = Choose(table, settings.Only, settings.Skip);
    if (!chosen.Ok()) {
        terminal.Complain(chosen.Problem());
        return NotADll;
    }
    Result<Outputs> outputs = OpenOutputs(settings);
    if (!outputs.Ok()) {
        terminal.Complain(outputs.Problem());
        return NotADll;
    }
    std::string bytes;
    const Result<PeFacts> facts = ReadCheckedFile(path, shown, bytes);
    if (!facts.Ok()) {
        terminal.Complain(facts.Problem());
        return NotADll;
    }
    if (!settings.Quiet) {
        terminal.Write(Wrapped("Checking " + shown + " against the host's rules for every plug-in"));
    }

    // Nothing is stepped for a NOTE not shown.
    const auto coverageRow = std::find_if(table.begin(), table.end(),
                                          [](const CheckRow& row) { return row.Name == CodeReachedCheck; });
    const bool measured = coverageRow != table.end() &&
                          chosen.Value()[static_cast<std::size_t>(coverageRow - table.begin())].What == Chosen::Run;
    CheckRun run(path, facts.Value(), bytes, settings.TimeoutSeconds * 1000, measured ? settings.Budget : 0);
    std::vector<Reported> grouped;
    std::size_t notChosen = 0;
    for (std::size_t k = 0; k < table.size(); ++k) {
        const Chosen what = chosen.Value()[k].What;
        notChosen += what == Chosen::NotChosen ? 1 : 0;
        if (what == Chosen::Run && run.Grouped(table[k])) {
            grouped.push_back({&table[k], {Outcome::NotRun, run.GroupedWhy()}, 0, true, {}});
        }
    }
    std::vector<Reported> results;
    for (std::size_t k = 0; k < table.size(); ++k) {
        if (chosen.Value()[k].What == Chosen::NotChosen) {
            continue;
        }
        results.push_back(run.Run(table[k], chosen.Value()[k]));
        const Reported& reported = results.back();
        if (reported.InGroupNote && reported.Row == grouped.front().Row) {
            terminal.Write(GroupNote(grouped, run.GroupedWhy(), table));
        } else if (!reported.InGroupNote && (!settings.Quiet || reported.Seen.Kind != Outcome::Pass)) {
            terminal.Write(CheckLines(reported));
        }
    }
    if (!run.JobProblem().empty()) {
        terminal.Write(Wrapped("NOTE the checks' processes could not be put in a job object of their own (" +
                               run.JobProblem() + "): what a plug-in starts may outlive the checker"));
    }

    const Tally tally = Count(results, notChosen, settings.Strict);
    const std::uint32_t took = GetTickCount() - start;
    const std::string name = FileName(shown);
    const std::string last = LastLine(name, tally, took);
    terminal.Write(last + "\n");
    const int status = ExitStatus(tally);
    const std::string coverage = run.Coverage().Json();
    const MachineRecord record{name, path,   bytes, facts.Value().Imports, results, tally, last, status, took,
                               settings.Strict, coverage};
    for (auto& [named, output] : outputs.Value()) {
        const std::string text = named == &settings.JsonFile ? JsonReport(record) : JunitReport(record);
        if (const std::optional<std::string> problem = output.Write(text)) {
            terminal.Complain("cannot write \"" + **named + "\": " + *problem);
            return CheckerFailed;
        }
    }
    return status;
}

}  // namespace simhost::check
