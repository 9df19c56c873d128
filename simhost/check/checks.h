// The plug-in checker behind --check: the host's rules for every plug-in as
// a table of named checks (check_table.h), each run in a process of its own
// where it runs the plug-in's code, so that a crash, an exit or a hang is
// that check's result and the rest still run.
#pragma once

#include <string>
#include <string_view>

#include "simhost/terminal.h"

namespace simhost {
struct Options;
}

namespace simhost::check {

// Warn: no rule broken, but a hazard that crashes or misreads under a host
// that behaves plausibly. Skipped: by the user's choice, never by the
// checker's.
enum class Outcome { Pass, Fail, Warn, Note, NotRun, NotApplicable, Skipped };

struct Verdict {
    Outcome Kind = Outcome::Pass;
    std::string Reason;  // for a pass, what was seen, if worth showing
};

// The checker: `path` as Windows opens it, `shown` as the user gave it.
// Exit statuses as CheckStatus below.
// The checks chosen by the options, reported as they ask.
[[nodiscard]] int RunChecks(const std::string& path, const std::string& shown, const Options& options,
                            Terminal& terminal);

// Every check and its rule, one line each, running none.
[[nodiscard]] int ListChecks(Terminal& terminal);

// A check's own process: runs the named one and says what it saw.
[[nodiscard]] int RunOneCheck(const std::string& name, const std::string& path);

// Exit statuses of the checker.
inline constexpr int ChecksHeld = 0;
inline constexpr int ChecksBroke = 1;
inline constexpr int NotADll = 2;
inline constexpr int ChecksNotRun = 3;

}  // namespace simhost::check
