// The checker's report as a person reads it: one line a check, wrapped
// within 100 columns, a FAIL or WARN ended by its row's mend; one NOTE for
// the checks that could not run for one cause; the list of every check;
// and the last line, which names what broke and counts the rest. Plain C++.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "simhost/check/rules/check_table.h"
#include "simhost/check/words/outcome.h"
#include "simhost/check/report/summary.h"

namespace simhost::check {

// One check's result as the report gives it.
struct Reported {
    const CheckRow* Row = nullptr;
    Verdict Seen;
    std::uint32_t Milliseconds = 0;
    bool InGroupNote = false;  // not run for a cause that one NOTE names for all
    std::string_view MendToo;  // a mend for this result's own cause, after the row's
};

// What a breach of a row gives: "FAIL" for a rule, "WARN" for a hazard,
// "NOTE" for a fact.
[[nodiscard]] std::string_view BreachWord(Basis basis);
// "rule", "hazard" or "fact".
[[nodiscard]] std::string_view BasisName(Basis basis);

// The row's mend, and the result's own after it.
[[nodiscard]] std::string MendOf(const Reported& check);

// The check's lines, each ended by "\n".
[[nodiscard]] std::string CheckLines(const Reported& check);

// The one NOTE for the checks not run because `why` (e.g. "the plug-in
// exports no Name"): how many, and their names, a whole family of the
// table as "family.*".
[[nodiscard]] std::string GroupNote(std::span<const Reported> grouped, std::string_view why,
                                    std::span<const CheckRow> table);

// With `strict`, a WARN breaks too.
[[nodiscard]] Tally Count(std::span<const Reported> checks, std::size_t notChosen, bool strict);

// Every check of the table, one line each: what its breach gives, its name
// and its rule.
[[nodiscard]] std::string ListText(std::span<const CheckRow> table);

}  // namespace simhost::check
