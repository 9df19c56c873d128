// The calling-convention checks, judged from what every call of every
// process check left behind.
#pragma once

#include <optional>
#include <string>

#include "simhost/check/words/outcome.h"

namespace simhost::check {

// Fails on the first breach seen.
[[nodiscard]] Verdict ConventionKept(const std::optional<std::string>& breach);
// The same, where the processor has SSE; without it there is no MXCSR.
[[nodiscard]] Verdict MxcsrKept(const std::optional<std::string>& breach);

// The NOTE of what the stepped calls reached, as the run summed it up.
[[nodiscard]] Verdict CodeReached(const std::optional<std::string>& summary);

}  // namespace simhost::check
