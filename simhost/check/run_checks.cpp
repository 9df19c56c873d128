// The checker's own process: the table's checks in its order, those on the
// file here, each of the others in a process of its own (this program,
// started again with --check-one), the calling-convention checks gathered
// from all their calls; one line each.
#include <windows.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <numeric>
#include <optional>
#include <vector>

#include "simhost/check/harness/check_host.h"
#include "simhost/check/harness/checked_file.h"
#include "simhost/check/harness/check_process.h"
#include "simhost/check/harness/child_verdict.h"
#include "simhost/check/harness/child_runtime.h"
#include "simhost/check/rules/check_table.h"
#include "simhost/check/rules/verdicts.h"
#include "simhost/check/checks.h"
#include "simhost/check/words/check_names.h"
#include "simhost/check/words/exports.h"
#include "simhost/check/report/faults.h"
#include "simhost/check/report/fitting_mends.h"
#include "simhost/check/report/coverage_report.h"
#include "simhost/check/report/machine_report.h"
#include "simhost/check/harness/output_file.h"
#include "simhost/check/harness/own_replies.h"
#include "simhost/check/harness/process_pool.h"
#include "simhost/check/harness/sequences.h"
#include "simhost/check/rules/sequence_check.h"
#include "simhost/check/file/pe_file.h"
#include "simhost/check/harness/protocol.h"
#include "simhost/check/report/report.h"
#include "simhost/check/words/report_text.h"
#include "simhost/check/report/selection.h"
#include "simhost/cp932.h"
#include "simhost/trace.h"

namespace simhost::check {

namespace {

static_assert(MostJobs <= MostAtOnce, "--jobs runs no more processes than may run at once");

// Each process's plan is made from what reached the tally this many
// processes before it, whatever --jobs, so that every run steps the same
// calls: at most this many run at once.
constexpr std::size_t PlansAhead = MostJobs;

// --jobs, else one a processor (GetSystemInfo), at most MostJobs.
std::uint32_t PoolSize(std::optional<std::uint32_t> asked)
{
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    return std::clamp<std::uint32_t>(asked.value_or(system.dwNumberOfProcessors), 1, MostJobs);
}

constexpr std::string_view NotLoadedNote = "Windows does not load the plug-in";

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

// Why Windows would not load the file, from LoadLibraryA's error: a
// start-up that crashed (Windows gives the exception's status) or failed,
// or a DLL or function it imports that is not there.
std::string WhyNotLoaded(std::uint32_t error, const PeFacts& facts)
{
    const std::string head = "Windows does not load the plug-in: ";
    if (error >= 0x80000000U) {
        return head + "its start-up crashed with exception " + HexWord(error) + ExceptionName(error) +
               ", and a DLL whose start-up fails is refused wherever it is loaded";
    }
    if (error == ERROR_DLL_INIT_FAILED) {
        return head + "its start-up (DllMain, or the constructors its runtime runs there) failed or crashed";
    }
    if (error == ERROR_MOD_NOT_FOUND) {
        std::vector<std::string> missing;
        for (const ImportedDll& dll : facts.Imports) {
            // As the loader looks for it, without running it.
            if (HMODULE found = LoadLibraryExA(dll.Name.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE); found != nullptr) {
                FreeLibrary(found);
            } else {
                missing.push_back(dll.Name);
            }
        }
        return head + (missing.empty() ? std::string("a DLL it imports was not found")
                                       : "a DLL it imports was not found: " + Listed(missing));
    }
    if (error == ERROR_PROC_NOT_FOUND) {
        return head + "a function it imports is not in the DLL it names";
    }
    return head + "LoadLibraryA failed with error " + std::to_string(error);
}

// The fault a broken check met, as the key the checks that met it share;
// the causes from what its reason and its first convention breach name.
std::string KeyOf(const Verdict& seen, FaultClues clues, std::string_view conventionReason = {})
{
    if (seen.Kind != Outcome::Fail && seen.Kind != Outcome::Warn) {
        return {};
    }
    clues.Cause = std::string(FittingMend(seen.Reason).value_or(""));
    clues.ConventionCause = std::string(FittingMend(conventionReason).value_or(""));
    return FaultKey(clues);
}

std::string FileName(const std::string& shown)
{
    const std::size_t slash = shown.find_last_of("\\/");
    return slash == std::string::npos ? shown : shown.substr(slash + 1);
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

// The rows chosen, pass by pass, each pass in the table's order.
std::vector<std::size_t> RunOrder(std::span<const CheckRow> table, const std::vector<Choice>& chosen)
{
    std::vector<std::size_t> order;
    for (const RunPass pass : {RunPass::HostRules, RunPass::Others, RunPass::FromCalls}) {
        for (std::size_t k = 0; k < table.size(); ++k) {
            if (chosen[k].What != Chosen::NotChosen && PassOf(table[k]) == pass) {
                order.push_back(k);
            }
        }
    }
    return order;
}

// One run of the checks chosen, in the passes above, with what the earlier
// ones found for the later.
class CheckRun {
public:
    struct Setting {
        DWORD QuietMs = 0;
        std::wstring Options;
        std::uint32_t Budget = 0;
        std::uint32_t Jobs = 1;
    };

    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
    CheckRun(const std::string& path, const PeFacts& facts, std::string_view bytes, const Setting& setting,
             std::span<const CheckRow> table, const std::vector<Choice>& chosen)
        : path_(path), setting_(setting), facts_(facts), coverage_(setting.Budget, bytes), missing_(MissingExports(facts)),
          missingWhy_("the plug-in exports no " + Listed(missing_)), placeOf_(table.size(), table.size()),
          pool_(setting.Jobs, InProcessNames(table, chosen),
                [path, quietMs = setting.QuietMs, options = setting.Options](const std::string& check,
                                                                            const std::string& plan) {
                    Fetched fetched;
                    fetched.Run = RunInItsProcess(check, path, quietMs, options, fetched.JobProblem, plan);
                    return fetched;
                }),
          promised_(pool_.Size(), 0)
    {
        for (std::size_t place = 0; place < PlansAhead; ++place) {
            PlanFor(place);
        }
        // A rule whose own check does not run is judged in the process that
        // broke it, or a check chosen alone would pass on a breach it saw.
        for (const HostRuleCheck& rule : HostRuleChecks) {
            const auto row = std::find_if(table.begin(), table.end(),
                                          [&](const CheckRow& r) { return r.Name == rule.Check; });
            if (row == table.end() || chosen[static_cast<std::size_t>(row - table.begin())].What != Chosen::Run) {
                ruleHeld_[std::string(rule.Check)] = true;
            }
        }
    }

    // Without every export no check runs the plug-in, nor judges its calls:
    // one NOTE says so for all of them.
    [[nodiscard]] bool Grouped(const CheckRow& row) const { return !missing_.empty() && row.OnFile == nullptr; }
    [[nodiscard]] const std::string& GroupedWhy() const { return missingWhy_; }
    [[nodiscard]] const std::string& JobProblem() const { return jobProblem_; }
    // Why Windows refused the plug-in in a check's process; empty while it
    // loads. Once refused, nothing that runs it can run.
    [[nodiscard]] const std::string& NotLoaded() const { return notLoaded_; }
    [[nodiscard]] const CoverageTally& Coverage() const { return coverage_; }

    [[nodiscard]] Reported Run(const CheckRow& row, const Choice& choice, std::size_t place)
    {
        const DWORD began = GetTickCount();
        Reported reported{&row, {}, 0, false, {}, {}, false};
        if (choice.What == Chosen::Skipped) {
            reported.Seen = {Outcome::Skipped, choice.Reason};
        } else if (row.OnFile != nullptr) {
            reported.Seen = row.OnFile(facts_);
        } else if (Grouped(row)) {
            reported.Seen = {Outcome::NotRun, missingWhy_};
            reported.InGroupNote = true;
        } else if (!notLoaded_.empty()) {
            reported.Seen = {Outcome::NotRun, std::string(NotLoadedNote)};
            reported.InGroupNote = true;
        } else if (row.InProcess != nullptr) {
            InProcess(row, place, reported);
        } else if (!callsMade_) {
            reported.Seen = {Outcome::NotRun, "not run: every check whose calls it judges was skipped"};
        } else if (!returned_) {
            // Nothing is judged on calls never made.
            reported.Seen = {Outcome::NotRun, "not run: no export call returned in any check's process"};
        } else {
            if (row.Name == CodeReachedCheck) {
                breaches_[std::string(row.Name)] = {place, coverage_.Summary()};
            }
            const auto breach = breaches_.find(row.Name);
            reported.Seen = row.FromCalls(breach == breaches_.end() ? std::nullopt
                                                                    : std::optional<std::string>(breach->second.second));
            FaultClues clues;
            clues.Rule = row.Name;
            reported.FaultKey = KeyOf(reported.Seen, std::move(clues));
            reported.NamesCause = true;
        }
        reported.Seen = OnItsBasis(row, std::move(reported.Seen));
        // A process's own time, wherever it ran among the others.
        reported.Milliseconds = fetchedAt_.has_value() ? processMs_ + (GetTickCount() - *fetchedAt_)
                                                       : GetTickCount() - began;
        fetchedAt_.reset();
        return reported;
    }

private:
    // The rows run in processes of their own, in the order they run.
    std::vector<std::string> InProcessNames(std::span<const CheckRow> table, const std::vector<Choice>& chosen)
    {
        std::vector<std::string> names;
        for (const std::size_t k : RunOrder(table, chosen)) {
            if (chosen[k].What == Chosen::Run && table[k].OnFile == nullptr && !Grouped(table[k]) &&
                table[k].InProcess != nullptr) {
                placeOf_[k] = names.size();
                names.emplace_back(table[k].Name);
            }
        }
        return names;
    }

    // The plan of a process, from what those PlansAhead before it reached,
    // stepping no more than a share of the budget that no process planned
    // before it may still use.
    void PlanFor(std::size_t place)
    {
        if (place >= pool_.Size()) {
            return;
        }
        const std::uint32_t unspent = coverage_.Unspent();
        const std::uint32_t promised = std::accumulate(promised_.begin(), promised_.end(), 0U);
        const std::uint32_t open = unspent > promised ? unspent - promised : 0;
        const std::uint32_t most = open == 0 ? 0 : std::max<std::uint32_t>(1, open / PlansAhead);
        const std::string plan = coverage_.NextPlan(most);
        promised_[place] = plan.empty() ? 0 : std::min(most, unspent);
        pool_.Plan(place, plan);
    }

    void InProcess(const CheckRow& row, std::size_t at, Reported& reported)
    {
        const std::size_t place = placeOf_.at(at);
        Fetched fetched = pool_.Fetch(place);
        if (jobProblem_.empty()) {
            jobProblem_ = fetched.JobProblem;
        }
        processMs_ = fetched.Milliseconds;
        fetchedAt_ = GetTickCount();
        Gathered& gathered = fetched.Run;
        // In the table's order, so that the first check to meet a crash place reruns it.
        HintByRerun(gathered, std::string(row.Name), path_, setting_.QuietMs, setting_.Options, reruns_);
        coverage_.Take(gathered.Cover);
        promised_.at(place) = 0;
        PlanFor(place + PlansAhead);
        callsMade_ = true;
        returned_ = returned_ || gathered.Returned;
        Verdict& seen = reported.Seen;
        seen = std::move(gathered.Seen);
        if (gathered.NotLoaded.has_value()) {
            notLoaded_ = WhyNotLoaded(*gathered.NotLoaded, facts_);
            seen = {Outcome::Fail, notLoaded_};
            return;
        }
        reported.MendToo = gathered.MendToo;
        for (const auto& [name, reason] : gathered.Conventions) {
            const CheckRow* judged = FindCheck(name);
            if (judged == nullptr || judged->FromCalls == nullptr) {
                seen = {Outcome::Fail, "its process reported a breach of " + name + ", which is no convention check"};
                continue;
            }
            // The breach named is the one of the row that stands first.
            auto [kept, added] = breaches_.try_emplace(name, at, reason + " (in " + std::string(row.Name) + ")");
            if (!added && at < kept->second.first) {
                kept->second = {at, reason + " (in " + std::string(row.Name) + ")"};
            }
        }
        const std::string rule = JudgeBreaches(row, gathered.Breaches, ruleHeld_, seen);
        // A rule's own check whose process the plug-in ended met that end, not its rule.
        const std::string ended = EndKey(gathered.End);
        const auto& first = gathered.Conventions;
        const auto in = gathered.BreachedIn.find(rule);
        FaultClues clues;
        clues.Convention = first.empty() ? std::string() : first.front().first;
        clues.Ended = ended;
        clues.Rule = rule;
        clues.RuleIn = in == gathered.BreachedIn.end() ? std::string() : in->second;
        reported.FaultKey = KeyOf(seen, std::move(clues), first.empty() ? std::string_view() : first.front().second);
        reported.NamesCause = (rule == row.Name && ended.empty()) || FittingMend(seen.Reason).has_value();
    }

    const std::string& path_;
    Setting setting_;
    const PeFacts& facts_;
    CoverageTally coverage_;
    std::vector<std::string> missing_;
    std::string missingWhy_;
    std::string jobProblem_;
    // Each row's place among those run in processes; the table's size for none.
    std::vector<std::size_t> placeOf_;
    ProcessPool pool_;
    // The calls each process planned and not yet taken may step: the
    // tally knows only what was taken.
    std::vector<std::uint32_t> promised_;
    DWORD processMs_ = 0;
    std::optional<DWORD> fetchedAt_;
    // The breach of each convention check from the row that stands first,
    // with that row's place.
    std::map<std::string, std::pair<std::size_t, std::string>, std::less<>> breaches_;
    // The checks of the host entries' rules on every channel run so far,
    // and whether they held; those not run count as held.
    std::map<std::string, bool, std::less<>> ruleHeld_;
    AlignmentReruns reruns_;
    bool callsMade_ = false;
    bool returned_ = false;
    std::string notLoaded_;
};

// Every chosen row, pass by pass, its results in the table's order.
std::vector<Reported> RunEachPass(CheckRun& run, std::span<const CheckRow> table, const std::vector<Choice>& chosen)
{
    std::vector<std::optional<Reported>> done(table.size());
    for (const std::size_t k : RunOrder(table, chosen)) {
        done[k] = run.Run(table[k], chosen[k], k);
    }
    std::vector<Reported> results;
    for (std::optional<Reported>& reported : done) {
        if (reported.has_value()) {
            results.push_back(std::move(*reported));
        }
    }
    return results;
}

// What grouping needs of each result.
std::vector<FaultSeen> SeenOf(const std::vector<Reported>& results)
{
    std::vector<FaultSeen> seen;
    for (const Reported& reported : results) {
        const Outcome kind = reported.Seen.Kind;
        seen.push_back({kind == Outcome::Fail || kind == Outcome::Warn, reported.FaultKey, reported.NamesCause,
                        kind == Outcome::Warn});
    }
    return seen;
}

// A row's verdict never hangs on where it stands: the checks of the host's
// rules on every channel run first, those judged from the calls last. The
// lines come once all ran, in the table's order, so that a fault is said
// once, where its first check stands, through the check that names it.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
std::vector<Reported> RunInPasses(CheckRun& run, std::span<const CheckRow> table, const std::vector<Choice>& chosen,
                                  const std::vector<Reported>& grouped, bool quiet, Terminal& terminal)
{
    std::vector<Reported> results = RunEachPass(run, table, chosen);
    std::vector<Reported> notLoaded;
    std::copy_if(results.begin(), results.end(), std::back_inserter(notLoaded), [](const Reported& reported) {
        return reported.InGroupNote && reported.Seen.Reason == NotLoadedNote;
    });
    const std::vector<Fault> faults = GroupFaults(SeenOf(results));
    std::vector<const Fault*> faultAt(results.size(), nullptr);
    std::vector<bool> inFault(results.size(), false);
    for (const Fault& fault : faults) {
        faultAt[fault.First] = &fault;
        inFault[fault.Lead] = true;
        for (const std::size_t other : fault.Others) {
            inFault[other] = true;
        }
    }
    for (std::size_t k = 0; k < results.size(); ++k) {
        const Reported& reported = results[k];
        if (const Fault* fault = faultAt[k]) {
            std::vector<std::string> others(fault->Others.size());
            std::transform(fault->Others.begin(), fault->Others.end(), others.begin(),
                           [&](std::size_t other) { return std::string(results[other].Row->Name); });
            terminal.Write(CheckLines(results[fault->Lead]) + AlsoBrokeLine(others));
        } else if (reported.InGroupNote) {
            if (!grouped.empty() && reported.Row == grouped.front().Row) {
                terminal.Write(GroupNote(grouped, run.GroupedWhy(), table));
            } else if (!notLoaded.empty() && reported.Row == notLoaded.front().Row) {
                terminal.Write(GroupNote(notLoaded, NotLoadedNote, table));
            }
        } else if (!inFault[k] && (!quiet || reported.Seen.Kind != Outcome::Pass)) {
            terminal.Write(CheckLines(reported));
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
    // The author's replies too, before any check runs.
    if (const Result<std::vector<std::string>> replies = AuthorsReplies(settings.Replies, settings.RepliesFile);
        !replies.Ok()) {
        terminal.Complain(replies.Problem());
        return BadRequest;
    }
    Result<Outputs> outputs = OpenOutputs({&settings.JsonFile, &settings.JunitFile});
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

    // Nothing is stepped for a NOTE not shown.
    const auto coverageRow = std::find_if(table.begin(), table.end(),
                                          [](const CheckRow& row) { return row.Name == CodeReachedCheck; });
    const bool measured = coverageRow != table.end() &&
                          chosen.Value()[static_cast<std::size_t>(coverageRow - table.begin())].What == Chosen::Run;
    CheckRun run(path, facts.Value(), bytes,
                 {settings.TimeoutSeconds * 1000, OptionsForTheProcess(settings.Seed, settings.Replies, settings.RepliesFile),
                  measured ? settings.Budget : 0, PoolSize(settings.Jobs)},
                 table, chosen.Value());
    std::vector<Reported> grouped;
    std::size_t notChosen = 0;
    for (std::size_t k = 0; k < table.size(); ++k) {
        const Chosen what = chosen.Value()[k].What;
        notChosen += what == Chosen::NotChosen ? 1 : 0;
        if (what == Chosen::Run && run.Grouped(table[k])) {
            grouped.push_back({&table[k], {Outcome::NotRun, run.GroupedWhy()}, 0, true, {}, {}, false});
        }
    }
    std::vector<Reported> results = RunInPasses(run, table, chosen.Value(), grouped, settings.Quiet, terminal);
    if (!run.JobProblem().empty()) {
        terminal.Write(Wrapped("NOTE the checks' processes could not be put in a job object of their own (" +
                               run.JobProblem() + "): what a plug-in starts may outlive the checker"));
    }

    Tally tally = Count(results, notChosen, settings.Strict);
    CountFaults(tally, results, GroupFaults(SeenOf(results)), settings.Strict);
    const std::uint32_t took = GetTickCount() - start;
    const std::string name = FileName(shown);
    const std::string last = LastLine(name, tally, took);
    terminal.Write(LastLine(name, tally, took, CurrentLanguage()) + "\n");
    const int status = ExitStatus(tally);
    const std::string coverage = run.Coverage().Json();
    const MachineRecord record{name,
                               path,
                               bytes,
                               facts.Value().Imports,
                               results,
                               tally,
                               last,
                               status,
                               took,
                               settings.Strict,
                               settings.Seed.value_or(DefaultSequenceSeed),
                               settings.Budget,
                               coverage};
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
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
int RunOneCheck(const std::string& name, const std::string& path, const std::optional<std::string>& report,
                const CheckSettings& settings)
{
    UseSequenceSeed(settings.Seed.value_or(DefaultSequenceSeed));
    // The checker read them once already, and refused them if it could not.
    Result<std::vector<std::string>> replies = AuthorsReplies(settings.Replies, settings.RepliesFile);
    OwnReplies(replies.Ok() ? std::move(replies.Value()) : std::vector<std::string>());
    const CheckRow* row = FindCheck(name);
    return RunInOwnProcess({name, row != nullptr ? row->InProcess : nullptr}, path, report);
}

}  // namespace simhost::check
