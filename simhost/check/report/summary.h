// The checker's last line and exit status, from how many checks ended how:
// a FAIL breaks, a WARN breaks only under --strict, a check that could not
// run leaves the verdict open. Plain C++.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "simhost/check/words/exit_status.h"
#include "simhost/messages.h"

namespace simhost::check {

struct Tally {
    std::size_t Total = 0;  // the checks chosen: run, skipped or not run
    std::size_t Broke = 0;  // FAILs, and under --strict WARNs
    std::vector<std::string_view> BrokeNames;  // of the checks that lead the faults, once grouped
    std::size_t BrokeWarnings = 0;  // of them, the WARNs under --strict
    std::size_t Warnings = 0;       // that did not break
    std::size_t Notes = 0;
    std::size_t Skipped = 0;
    std::size_t NotRun = 0;
    std::size_t NotChosen = 0;
    std::size_t Faults = 0;  // the faults behind the checks that broke; 0: not grouped
};

// "Hello.dll: 1 of 53 checks broke, 1 fault (conv.call_removes_4_bytes); 1
// warning, 2 notes (2.1 s)": one line, however long, without its end; up to
// three checks named, then how many more. English unless asked otherwise:
// the JSON and JUnit records keep it so.
[[nodiscard]] std::string LastLine(std::string_view file, const Tally& tally, std::uint32_t milliseconds,
                                   Language language = Language::English);

// The checker's exit status for that tally.
[[nodiscard]] int ExitStatus(const Tally& tally);

}  // namespace simhost::check
