// Which checks a run of the checker makes: --only and --skip, globs on the
// checks' names. A check chosen and skipped is skipped; a calling-convention
// check chosen brings the checks whose calls it judges; a pattern that
// matches no check is refused by name. Plain C++.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "simhost/check/rules/check_table.h"
#include "simhost/result.h"

namespace simhost::check {

// "*" any run of characters, "?" any one; the rest as it is.
[[nodiscard]] bool GlobMatches(std::string_view glob, std::string_view name);

enum class Chosen { Run, Skipped, NotChosen };

struct Choice {
    Chosen What = Chosen::Run;
    std::string Reason;        // why it is skipped
    bool ForItsCalls = false;  // run because a chosen calls check judges its calls
};

// One choice per row, in its order. `only` holds globs; `skip` globs, each
// with "=REASON" if given.
[[nodiscard]] Result<std::vector<Choice>> Choose(std::span<const CheckRow> rows, std::span<const std::string> only,
                                                 std::span<const std::string> skip);

}  // namespace simhost::check
