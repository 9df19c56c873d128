// What a check ends in, and the words it is said in, defined once: the
// report's word, the machines' name, and the word a check's process sends
// (protocol.h). Plain C++.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace simhost::check {

// Warn: no rule broken, but a hazard that crashes or misreads under a host
// that behaves plausibly. Skipped: by the user's choice, never by the
// checker's.
enum class Outcome { Pass, Fail, Warn, Note, NotRun, NotApplicable, Skipped };

struct Verdict {
    Outcome Kind = Outcome::Pass;
    std::string Reason;  // for a pass, what was seen, if worth showing
};

struct OutcomeWords {
    Outcome Kind;
    std::string_view Shown;    // in the report a person reads
    std::string_view Machine;  // in the JSON and JUnit files
    std::string_view Sent;     // by a check's process; empty: never sent
};

inline constexpr std::array<OutcomeWords, 7> OutcomeTable{{
    {Outcome::Pass, "PASS", "pass", "PASS"},
    {Outcome::Fail, "FAIL", "fail", "FAIL"},
    {Outcome::Warn, "WARN", "warn", "WARN"},
    {Outcome::Note, "NOTE", "note", ""},
    {Outcome::NotRun, "NOTE", "not run", "NOTRUN"},
    {Outcome::NotApplicable, "NOTE", "note", ""},
    {Outcome::Skipped, "SKIP", "skipped", ""},
}};

[[nodiscard]] constexpr bool RowsInOrder()
{
    for (std::size_t k = 0; k < OutcomeTable.size(); ++k) {
        if (static_cast<std::size_t>(OutcomeTable.at(k).Kind) != k) {
            return false;
        }
    }
    return true;
}
static_assert(RowsInOrder() && OutcomeTable.size() == static_cast<std::size_t>(Outcome::Skipped) + 1);

[[nodiscard]] constexpr const OutcomeWords& WordsOf(Outcome kind)
{
    return OutcomeTable.at(static_cast<std::size_t>(kind));
}

// "PASS", "FAIL", "WARN", "NOTE" or "SKIP".
[[nodiscard]] constexpr std::string_view StatusWord(Outcome kind)
{
    return WordsOf(kind).Shown;
}
// "pass", "fail", "warn", "note", "not run" or "skipped", for machines.
[[nodiscard]] constexpr std::string_view StatusName(Outcome kind)
{
    return WordsOf(kind).Machine;
}
// What a check's process sends for it; one never sent goes as a PASS.
[[nodiscard]] constexpr std::string_view SentWord(Outcome kind)
{
    return WordsOf(kind).Sent.empty() ? WordsOf(Outcome::Pass).Sent : WordsOf(kind).Sent;
}
// The outcome a sent word stands for; any other word is a PASS.
[[nodiscard]] constexpr Outcome ReadSentWord(std::string_view word)
{
    const auto* found = std::find_if(OutcomeTable.begin(), OutcomeTable.end(),
                                     [word](const OutcomeWords& row) { return !row.Sent.empty() && row.Sent == word; });
    return found == OutcomeTable.end() ? Outcome::Pass : found->Kind;
}

}  // namespace simhost::check
