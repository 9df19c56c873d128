// The checker's last line and exit status, from how many checks ended how:
// a FAIL breaks, a WARN breaks only under --strict, a check that could not
// run leaves the verdict open.
#pragma once

#include <cstddef>
#include <string>

namespace simhost::check {

struct Tally {
    std::size_t Checks = 0;
    std::size_t Failed = 0;
    std::size_t Warned = 0;
    std::size_t NotRun = 0;
};

struct Summary {
    std::string Line;  // after the file's name and a colon, before the time
    int Status = 0;
};

[[nodiscard]] Summary Summarize(const Tally& tally, bool strict);

// Exit statuses of the checker.
inline constexpr int ChecksHeld = 0;     // none broke; WARNs, if any, left open
inline constexpr int ChecksBroke = 1;    // a FAIL, or under --strict a WARN
inline constexpr int NotADll = 2;        // a bad option, or a file the host could not load
inline constexpr int ChecksNotRun = 3;   // none broke, but some could not run
inline constexpr int CheckerFailed = 4;  // the checker itself could not go on

}  // namespace simhost::check
