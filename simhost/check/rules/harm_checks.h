// What a plug-in does to the host's process over many commands: memory and
// handles kept for good, the process's state left changed (its current
// folder, its error mode, the floating-point controls between calls), the
// host's reply released or written. 200 commands, a Create, a Call and a
// Free each: one process measures memory, handles and state, and says the
// last two under their own checks; the reply's check has a process of its
// own, where a write into the reply crashes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "simhost/check/words/outcome.h"

namespace simhost::check {

class Session;

inline constexpr std::string_view HandlesPerCallCheck = "harm.handles_per_call";
inline constexpr std::string_view ProcessStateKeptCheck = "harm.process_state_kept";

[[nodiscard]] Verdict MemoryPerPair(Session& session);
[[nodiscard]] Verdict ReplyKept(Session& session);
// The checks said by MemoryPerPair's process: "PASS", "NOTE ..." or
// "WARN ..."; none when that process ended before it could say.
[[nodiscard]] Verdict HarmSaid(const std::optional<std::string>& said);

}  // namespace simhost::check
