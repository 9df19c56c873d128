// The plug-in checker behind --check: the host's rules for every plug-in as
// a table of named checks (check_table.h), each run in a process of its own
// where it runs the plug-in's code, so that a crash, an exit or a hang is
// that check's result and the rest still run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simhost/terminal.h"
#include "simhost/check/words/exit_status.h"
#include "simhost/check/words/outcome.h"

namespace simhost::check {

// The most checks' processes that --jobs may run at once.
inline constexpr std::uint32_t MostJobs = 8;

// Export calls stepped to measure coverage, unless --budget says.
inline constexpr std::uint32_t DefaultBudget = 256;

struct CheckSettings {
    std::uint32_t TimeoutSeconds = 10;  // for one export call; 0 for none
    std::uint32_t Budget = DefaultBudget;  // export calls stepped for coverage
    std::optional<std::uint32_t> Jobs;     // processes at once; one a processor unless given
    // The report: which checks, and where the results go besides.
    std::vector<std::string> Only;  // globs on the checks' names
    std::vector<std::string> Skip;  // globs, each with "=REASON" if given
    bool Quiet = false;             // only what did not pass, and the last line
    std::optional<std::string> JsonFile;
    std::optional<std::string> JunitFile;
    bool Strict = false;            // a WARN breaks too
    // What the runs answer and the order of their calls.
    std::optional<std::uint32_t> Seed;       // of the sequences; DefaultSequenceSeed unless given
    std::vector<std::string> Replies;        // --reply, UTF-8 as given
    std::optional<std::string> RepliesFile;  // --replies
};

// The checker: `path` as Windows opens it, `shown` as the user gave it.
// Exit statuses below.
[[nodiscard]] int RunChecks(const std::string& path, const std::string& shown, const CheckSettings& settings,
                            Terminal& terminal);

// Every check and its rule, one line each, running none.
[[nodiscard]] int ListChecks(Terminal& terminal);

// A check's own process: runs the named one and says what it saw on the
// report channel the checker gave it ("HANDLE:MARK"), or on standard output.
[[nodiscard]] int RunOneCheck(const std::string& name, const std::string& path,
                              const std::optional<std::string>& report, const CheckSettings& settings);

}  // namespace simhost::check
