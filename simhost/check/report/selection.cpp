#include "simhost/check/report/selection.h"

#include <algorithm>

namespace simhost::check {

bool GlobMatches(std::string_view glob, std::string_view name)
{
    // The last "*" seen and where in the name it was tried; one star is
    // backtracked at a time, which is enough for globs.
    std::size_t g = 0;
    std::size_t n = 0;
    std::size_t star = std::string_view::npos;
    std::size_t retry = 0;
    while (n < name.size()) {
        if (g < glob.size() && (glob[g] == '?' || glob[g] == name[n])) {
            ++g;
            ++n;
        } else if (g < glob.size() && glob[g] == '*') {
            star = g++;
            retry = n;
        } else if (star != std::string_view::npos) {
            g = star + 1;
            n = ++retry;
        } else {
            return false;
        }
    }
    while (g < glob.size() && glob[g] == '*') {
        ++g;
    }
    return g == glob.size();
}

namespace {

bool AnyMatches(std::span<const CheckRow> rows, std::string_view glob)
{
    return std::any_of(rows.begin(), rows.end(), [&](const CheckRow& row) { return GlobMatches(glob, row.Name); });
}

std::string NoMatch(std::string_view option, std::string_view glob)
{
    return std::string(option) + " \"" + std::string(glob) + "\" matches no check (--check --list shows them)";
}

// A --skip's glob and the reason its lines give.
using Skip = std::pair<std::string_view, std::string>;

Result<std::vector<Skip>> Skips(std::span<const CheckRow> rows, std::span<const std::string> skip)
{
    std::vector<Skip> skips;
    for (const std::string& given : skip) {
        const std::size_t equals = given.find('=');
        const std::string_view glob = std::string_view(given).substr(0, equals);
        if (!AnyMatches(rows, glob)) {
            return Result<std::vector<Skip>>::Failure(NoMatch("--skip", glob));
        }
        skips.emplace_back(glob, equals == std::string::npos ? "skipped by --skip " + std::string(glob)
                                                             : "skipped: " + given.substr(equals + 1));
    }
    return skips;
}

// The choice for a row chosen (by --only, or for its calls), skipped if a
// --skip names it.
Choice ChosenUnlessSkipped(std::string_view name, const std::vector<Skip>& skips, bool forItsCalls)
{
    const auto skipped =
        std::find_if(skips.begin(), skips.end(), [&](const Skip& s) { return GlobMatches(s.first, name); });
    return skipped != skips.end() ? Choice{Chosen::Skipped, skipped->second, false}
                                  : Choice{Chosen::Run, {}, forItsCalls};
}

}  // namespace

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): named --only and --skip where called
Result<std::vector<Choice>> Choose(std::span<const CheckRow> rows, std::span<const std::string> only,
                                   std::span<const std::string> skip)
{
    using Failed = Result<std::vector<Choice>>;
    const auto unmatched = std::find_if(only.begin(), only.end(),
                                        [&](const std::string& glob) { return !AnyMatches(rows, glob); });
    if (unmatched != only.end()) {
        return Failed::Failure(NoMatch("--only", *unmatched));
    }
    const Result<std::vector<Skip>> skips = Skips(rows, skip);
    if (!skips.Ok()) {
        return Failed::Failure(skips.Problem());
    }
    std::vector<Choice> choices(rows.size(), Choice{Chosen::NotChosen, {}, false});
    bool callsChosen = false;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const std::string_view name = rows[k].Name;
        if (only.empty() || std::any_of(only.begin(), only.end(),
                                        [&](const std::string& glob) { return GlobMatches(glob, name); })) {
            choices[k] = ChosenUnlessSkipped(name, skips.Value(), false);
        }
        callsChosen = callsChosen || (choices[k].What == Chosen::Run && rows[k].FromCalls != nullptr);
    }
    // A calls check judges what every check in a process of its own calls.
    for (std::size_t k = 0; callsChosen && k < rows.size(); ++k) {
        if (rows[k].InProcess != nullptr && choices[k].What == Chosen::NotChosen) {
            choices[k] = ChosenUnlessSkipped(rows[k].Name, skips.Value(), true);
        }
    }
    return choices;
}

}  // namespace simhost::check
