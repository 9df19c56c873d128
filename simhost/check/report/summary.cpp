#include "simhost/check/report/summary.h"

#include <algorithm>
#include <array>
#include <utility>

namespace simhost::check {

namespace {

// "3 of 57 checks broke, 1 fault (a, b, c and 1 more)", in the language
// asked, from the messages' table.
std::string BrokeHead(Language language, const Tally& tally)
{
    constexpr std::size_t named = 3;
    std::string names;
    for (std::size_t k = 0; k < std::min(named, tally.BrokeNames.size()); ++k) {
        names += (k == 0 ? "" : ", ") + std::string(tally.BrokeNames[k]);
    }
    if (tally.BrokeNames.size() > named) {
        names += SayIn(language, Text::LastMore, {std::to_string(tally.BrokeNames.size() - named)});
    }
    const std::string faults = tally.Faults > 0 ? SayCountIn(language, Text::LastFaults, tally.Faults) : "";
    return SayIn(language, Text::LastBroke,
                 {std::to_string(tally.Broke), SayCountIn(language, Text::CountChecks, tally.Total), names, faults});
}

}  // namespace

std::string LastLine(std::string_view file, const Tally& tally, std::uint32_t milliseconds, Language language)
{
    const auto say = [language](Text key, std::initializer_list<std::string_view> arguments) {
        return SayIn(language, key, arguments);
    };
    const auto counted = [language](Text key, std::size_t n) { return SayCountIn(language, key, n); };
    std::string head;
    if (tally.Broke > 0) {
        head = BrokeHead(language, tally);
    } else if (tally.Skipped == 0 && tally.NotRun == 0) {
        head = tally.Total == 1 ? say(Text::LastHeld, {}) : say(Text::LastAllHeld, {std::to_string(tally.Total)});
    } else {
        head = say(Text::LastNoneBroke, {counted(Text::CountChecks, tally.Total)});
    }
    constexpr std::array<std::pair<std::size_t Tally::*, Text>, 6> countedParts{{
        {&Tally::BrokeWarnings, Text::LastStrictWarn},
        {&Tally::Warnings, Text::LastWarnings},
        {&Tally::Notes, Text::LastNotes},
        {&Tally::Skipped, Text::LastSkipped},
        {&Tally::NotRun, Text::LastNotRun},
        {&Tally::NotChosen, Text::LastNotChosen},
    }};
    std::string tail;
    for (const auto& [count, key] : countedParts) {
        if (tally.*count > 0) {
            tail += say(tail.empty() ? Text::ListFirst : Text::ListNext, {}) + counted(key, tally.*count);
        }
    }
    const std::uint32_t tenths = (milliseconds + 50) / 100;
    return say(Text::LastTook,
               {file, head, tail, std::to_string(tenths / 10) + "." + std::to_string(tenths % 10)});
}

int ExitStatus(const Tally& tally)
{
    if (tally.Broke > 0) {
        return ChecksBroke;
    }
    return tally.NotRun > 0 ? ChecksNotRun : ChecksHeld;
}

}  // namespace simhost::check
