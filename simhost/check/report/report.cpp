#include "simhost/check/report/report.h"

#include <algorithm>

#include "simhost/check/words/report_text.h"

namespace simhost::check {

namespace {

std::string Counted(std::size_t n, std::string_view one, std::string_view many)
{
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string_view Family(std::string_view name)
{
    return name.substr(0, name.find('.'));
}

}  // namespace

std::string_view BreachWord(Basis basis)
{
    switch (basis) {
    case Basis::Rule: return StatusWord(Outcome::Fail);
    case Basis::Hazard: return StatusWord(Outcome::Warn);
    case Basis::Fact: break;
    }
    return "NOTE";
}

std::string_view BasisName(Basis basis)
{
    switch (basis) {
    case Basis::Rule: return "rule";
    case Basis::Hazard: return "hazard";
    case Basis::Fact: break;
    }
    return "fact";
}

std::string MendOf(const Reported& check)
{
    const std::string_view too = check.MendToo;
    return std::string(check.Row->Mend) + (too.empty() ? "" : "; " + std::string(too));
}

std::string CheckLines(const Reported& check)
{
    const Verdict& seen = check.Seen;
    // A reason may hold what the plug-in said: no byte of it may end the
    // line or steer a terminal.
    std::string lines = Wrapped(std::string(StatusWord(seen.Kind)) + " " + std::string(check.Row->Name) +
                                (seen.Reason.empty() ? "" : ": " + Escaped(seen.Reason, std::string::npos)));
    const bool broke = seen.Kind == Outcome::Fail || seen.Kind == Outcome::Warn;
    if (broke && !check.Row->Mend.empty()) {
        lines += Wrapped("mend: " + MendOf(check), ReportColumns, 11, 5);
    }
    return lines;
}

std::string GroupNote(std::span<const Reported> grouped, std::string_view why, std::span<const CheckRow> table)
{
    // A family all of whose checks are in the group is named by its glob.
    std::vector<std::string> names;
    for (const Reported& check : grouped) {
        const std::string_view family = Family(check.Row->Name);
        const auto inFamily = [&](std::string_view name) { return Family(name) == family; };
        const bool whole = std::all_of(table.begin(), table.end(), [&](const CheckRow& row) {
            return !inFamily(row.Name) || std::any_of(grouped.begin(), grouped.end(), [&](const Reported& g) {
                       return g.Row->Name == row.Name;
                   });
        });
        std::string name = whole ? std::string(family) + ".*" : std::string(check.Row->Name);
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(std::move(name));
        }
    }
    return Wrapped("NOTE not run, as " + std::string(why) + ": " + Counted(grouped.size(), "check", "checks") + " (" +
                   CutList(names, ", ", 3 * ReportColumns) + ")");
}

Tally Count(std::span<const Reported> checks, std::size_t notChosen, bool strict)
{
    Tally tally;
    tally.Total = checks.size();
    tally.NotChosen = notChosen;
    for (const Reported& check : checks) {
        const Outcome kind = check.Seen.Kind;
        if (kind == Outcome::Fail || (strict && kind == Outcome::Warn)) {
            ++tally.Broke;
            tally.BrokeWarnings += kind == Outcome::Warn ? 1 : 0;
            tally.BrokeNames.push_back(check.Row->Name);
        } else if (kind == Outcome::Warn) {
            ++tally.Warnings;
        } else if (kind == Outcome::Note || kind == Outcome::NotApplicable) {
            ++tally.Notes;
        } else if (kind == Outcome::Skipped) {
            ++tally.Skipped;
        } else if (kind == Outcome::NotRun) {
            ++tally.NotRun;
        }
    }
    return tally;
}

std::string ListText(std::span<const CheckRow> table)
{
    std::string text;
    for (const CheckRow& row : table) {
        text += std::string(BreachWord(row.RestsOn)) + " " + std::string(row.Name) + ": " + std::string(row.Rule) + "\n";
    }
    return text;
}

}  // namespace simhost::check
