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

#include "simhost/check/harness/check_host.h"
#include "simhost/check/harness/check_process.h"
#include "simhost/check/harness/child_verdict.h"
#include "simhost/check/harness/child_runtime.h"
#include "simhost/check/rules/check_table.h"
#include "simhost/check/rules/verdicts.h"
#include "simhost/check/checks.h"
#include "simhost/check/words/exports.h"
#include "simhost/check/report/machine_report.h"
#include "simhost/check/harness/output_file.h"
#include "simhost/check/file/pe_file.h"
#include "simhost/check/harness/protocol.h"
#include "simhost/check/report/report.h"
#include "simhost/check/words/report_text.h"
#include "simhost/check/report/selection.h"
#include "simhost/cp932.h"
#include "simhost/files.h"
#include "simhost/trace.h"

namespace simhost::check {

namespace {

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

enum class RunPass { HostRules, Others, FromCalls };

RunPass PassOf(const CheckRow& row)
{
    if (row.FromCalls != nullptr) {
        return RunPass::FromCalls;
    }
    const bool rule = std::any_of(HostRuleChecks.begin(), HostRuleChecks.end(),
                                  [&](const HostRuleCheck& judged) { return judged.Check == row.Name; });
    return rule && row.InProcess != nullptr ? RunPass::HostRules : RunPass::Others;
}

// One run of the checks chosen, in the passes above, with what the earlier
// ones found for the later.
class CheckRun {
public:
    CheckRun(const std::string& path, const PeFacts& facts, DWORD quietMs)
        : path_(path), facts_(facts), quietMs_(quietMs), missing_(MissingExports(facts)),
          missingWhy_("the plug-in exports no " + Listed(missing_))
    {
    }

    // Without every export no check runs the plug-in, nor judges its calls:
    // one NOTE says so for all of them.
    [[nodiscard]] bool Grouped(const CheckRow& row) const { return !missing_.empty() && row.OnFile == nullptr; }
    [[nodiscard]] const std::string& GroupedWhy() const { return missingWhy_; }
    [[nodiscard]] const std::string& JobProblem() const { return jobProblem_; }

    [[nodiscard]] Reported Run(const CheckRow& row, const Choice& choice, std::size_t place)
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
            InProcess(row, place, reported);
        } else if (!callsMade_) {
            reported.Seen = {Outcome::NotRun, "not run: every check whose calls it judges was skipped"};
        } else {
            const auto breach = breaches_.find(row.Name);
            reported.Seen = row.FromCalls(breach == breaches_.end() ? std::nullopt
                                                                    : std::optional<std::string>(breach->second.second));
        }
        reported.Seen = OnItsBasis(row, std::move(reported.Seen));
        reported.Milliseconds = GetTickCount() - began;
        return reported;
    }

private:
    void InProcess(const CheckRow& row, std::size_t place, Reported& reported)
    {
        Gathered gathered = RunInItsProcess(std::string(row.Name), path_, quietMs_, jobProblem_);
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
            // The breach named is the one of the row that stands first.
            auto [kept, added] = breaches_.try_emplace(name, place, reason + " (in " + std::string(row.Name) + ")");
            if (!added && place < kept->second.first) {
                kept->second = {place, reason + " (in " + std::string(row.Name) + ")"};
            }
        }
        JudgeBreaches(row, gathered.Breaches, ruleHeld_, seen);
    }

    const std::string& path_;
    const PeFacts& facts_;
    DWORD quietMs_;
    std::vector<std::string> missing_;
    std::string missingWhy_;
    std::string jobProblem_;
    // The breach of each convention check from the row that stands first,
    // with that row's place.
    std::map<std::string, std::pair<std::size_t, std::string>, std::less<>> breaches_;
    // The checks of the host entries' rules on every channel run so far,
    // and whether they held.
    std::map<std::string, bool, std::less<>> ruleHeld_;
    bool callsMade_ = false;
};

// A row's verdict never hangs on where it stands: the checks of the host's
// rules on every channel run first, those judged from the calls last; each
// line is shown in the table's order once it is known.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
std::vector<Reported> RunInPasses(CheckRun& run, std::span<const CheckRow> table, const std::vector<Choice>& chosen,
                                  const std::vector<Reported>& grouped, bool quiet, Terminal& terminal)
{
    std::vector<std::optional<Reported>> done(table.size());
    std::size_t written = 0;
    const auto showReady = [&] {
        for (; written < table.size(); ++written) {
            if (chosen[written].What == Chosen::NotChosen) {
                continue;
            }
            if (!done[written].has_value()) {
                return;
            }
            const Reported& reported = *done[written];
            if (reported.InGroupNote && reported.Row == grouped.front().Row) {
                terminal.Write(GroupNote(grouped, run.GroupedWhy(), table));
            } else if (!reported.InGroupNote && (!quiet || reported.Seen.Kind != Outcome::Pass)) {
                terminal.Write(CheckLines(reported));
            }
        }
    };
    for (const RunPass pass : {RunPass::HostRules, RunPass::Others, RunPass::FromCalls}) {
        for (std::size_t k = 0; k < table.size(); ++k) {
            if (chosen[k].What != Chosen::NotChosen && PassOf(table[k]) == pass) {
                done[k] = run.Run(table[k], chosen[k], k);
                showReady();
            }
        }
    }
    std::vector<Reported> results;
    for (std::optional<Reported>& reported : done) {
        if (reported.has_value()) {
            results.push_back(std::move(*reported));
        }
    }
    return results;
}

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
        return BadRequest;
    }
    Result<Outputs> outputs = OpenOutputs(settings);
    if (!outputs.Ok()) {
        terminal.Complain(outputs.Problem());
        return BadRequest;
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

    CheckRun run(path, facts.Value(), settings.TimeoutSeconds * 1000);
    std::vector<Reported> grouped;
    std::size_t notChosen = 0;
    for (std::size_t k = 0; k < table.size(); ++k) {
        const Chosen what = chosen.Value()[k].What;
        notChosen += what == Chosen::NotChosen ? 1 : 0;
        if (what == Chosen::Run && run.Grouped(table[k])) {
            grouped.push_back({&table[k], {Outcome::NotRun, run.GroupedWhy()}, 0, true, {}});
        }
    }
    std::vector<Reported> results = RunInPasses(run, table, chosen.Value(), grouped, settings.Quiet, terminal);
    if (!run.JobProblem().empty()) {
        terminal.Write(Wrapped("NOTE the checks' processes could not be put in a job object of their own (" +
                               run.JobProblem() + "): what a plug-in starts may outlive the checker"));
    }

    const Tally tally = Count(results, notChosen, settings.Strict);
    const std::uint32_t took = GetTickCount() - start;
    const std::string name = FileName(shown);
    const std::string last = LastLine(name, tally, took);
    terminal.Write(LastLine(name, tally, took, CurrentLanguage()) + "\n");
    const int status = ExitStatus(tally);
    const MachineRecord record{name, path, bytes, facts.Value().Imports, results, tally, last, status, took,
                               settings.Strict};
    for (auto& [named, output] : outputs.Value()) {
        const std::string text = named == &settings.JsonFile ? JsonReport(record) : JunitReport(record);
        if (const std::optional<std::string> problem = output.Write(text)) {
            terminal.Complain("cannot write \"" + **named + "\": " + *problem);
            return CheckerFailed;
        }
    }
    return status;
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
int RunOneCheck(const std::string& name, const std::string& path, const std::optional<std::string>& report)
{
    const CheckRow* row = FindCheck(name);
    return RunInOwnProcess({name, row != nullptr ? row->InProcess : nullptr}, path, report);
}

}  // namespace simhost::check
