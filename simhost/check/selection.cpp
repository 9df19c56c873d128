#include "selection.h"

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

}  // namespace

Result<std::vector<Choice>> Choose(std::span<const CheckRow> rows, std::span<const std::string> only,
                                   std::span<const std::string> skip)
{
    using Failed = Result<std::vector<Choice>>;
    for (const std::string& glob : only) {
        if (!AnyMatches(rows, glob)) {
            return Failed::Failure(NoMatch("--only", glob));
        }
    }
    struct Skip {
        std::string_view Glob;
        std::string Reason;
    };
    std::vector<Skip> skips;
    for (const std::string& given : skip) {
        const std::size_t equals = given.find('=');
        const std::string_view glob = std::string_view(given).substr(0, equals);
        if (!AnyMatches(rows, glob)) {
            return Failed::Failure(NoMatch("--skip", glob));
        }
        skips.push_back({glob, equals == std::string::npos ? "skipped by --skip " + std::string(glob)
                                                           : "skipped: " + given.substr(equals + 1)});
    }

    std::vector<Choice> choices(rows.size());
    const auto skipOf = [&](std::string_view name) {
        return std::find_if(skips.begin(), skips.end(), [&](const Skip& s) { return GlobMatches(s.Glob, name); });
    };
    bool callsChosen = false;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const std::string_view name = rows[k].Name;
        const bool chosen = only.empty() || std::any_of(only.begin(), only.end(), [&](const std::string& glob) {
                                return GlobMatches(glob, name);
                            });
        if (!chosen) {
            choices[k].What = Chosen::NotChosen;
        } else if (const auto skipped = skipOf(name); skipped != skips.end()) {
            choices[k] = {Chosen::Skipped, skipped->Reason, false};
        }
        callsChosen = callsChosen || (choices[k].What == Chosen::Run && rows[k].FromCalls != nullptr);
    }
    // A calls check judges what every check in a process of its own calls.
    if (callsChosen) {
        for (std::size_t k = 0; k < rows.size(); ++k) {
            if (rows[k].InProcess != nullptr && choices[k].What == Chosen::NotChosen) {
                const auto skipped = skipOf(rows[k].Name);
                choices[k] = skipped != skips.end() ? Choice{Chosen::Skipped, skipped->Reason, false}
                                                    : Choice{Chosen::Run, {}, true};
            }
        }
    }
    return choices;
}

}  // namespace simhost::check
