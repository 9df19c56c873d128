#include "simhost/check/report/summary.h"

#include <algorithm>

namespace simhost::check {

namespace {

std::string Counted(std::size_t n, std::string_view one, std::string_view many)
{
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// "3 of 57 checks broke, 1 fault (a, b, c and 1 more)".
std::string BrokeHead(const Tally& tally)
{
    constexpr std::size_t named = 3;
    std::string names;
    for (std::size_t k = 0; k < std::min(named, tally.BrokeNames.size()); ++k) {
        names += (k == 0 ? "" : ", ") + std::string(tally.BrokeNames[k]);
    }
    if (tally.BrokeNames.size() > named) {
        names += " and " + std::to_string(tally.BrokeNames.size() - named) + " more";
    }
    return std::to_string(tally.Broke) + " of " + Counted(tally.Total, "check", "checks") + " broke" +
           (tally.Faults > 0 ? ", " + Counted(tally.Faults, "fault", "faults") : "") + " (" + names + ")";
}

}  // namespace

std::string LastLine(std::string_view file, const Tally& tally, std::uint32_t milliseconds)
{
    std::string head;
    if (tally.Broke > 0) {
        head = BrokeHead(tally);
    } else if (tally.Skipped == 0 && tally.NotRun == 0) {
        head = tally.Total == 1 ? "the 1 check held" : "all " + std::to_string(tally.Total) + " checks held";
    } else {
        head = "none of " + Counted(tally.Total, "check", "checks") + " broke";
    }
    std::vector<std::string> counts;
    if (tally.BrokeWarnings > 0) {
        counts.push_back(std::to_string(tally.BrokeWarnings) + " of them " +
                         (tally.BrokeWarnings == 1 ? "a WARN" : "WARNs") + ", under --strict");
    }
    if (tally.Warnings > 0) {
        counts.push_back(Counted(tally.Warnings, "warning", "warnings"));
    }
    if (tally.Notes > 0) {
        counts.push_back(Counted(tally.Notes, "note", "notes"));
    }
    if (tally.Skipped > 0) {
        counts.push_back(std::to_string(tally.Skipped) + " skipped");
    }
    if (tally.NotRun > 0) {
        counts.push_back(std::to_string(tally.NotRun) + " not run");
    }
    if (tally.NotChosen > 0) {
        counts.push_back(std::to_string(tally.NotChosen) + " not chosen");
    }
    std::string tail;
    for (const std::string& count : counts) {
        tail += (tail.empty() ? "; " : ", ") + count;
    }
    const std::uint32_t tenths = (milliseconds + 50) / 100;
    return std::string(file) + ": " + head + tail + " (" + std::to_string(tenths / 10) + "." +
           std::to_string(tenths % 10) + " s)";
}

int ExitStatus(const Tally& tally)
{
    if (tally.Broke > 0) {
        return ChecksBroke;
    }
    return tally.NotRun > 0 ? ChecksNotRun : ChecksHeld;
}

}  // namespace simhost::check
