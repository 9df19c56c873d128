// What a plug-in does to the host's process over many commands: memory and
// handles kept for good, the process's state left changed (its current
// folder, its error mode, the floating-point controls between calls), the
// host's reply released or written. Each check runs the same 200 commands,
// a Create, a Call and a Free each, in a process of its own.
#pragma once

#include "checks.h"

namespace simhost::check {

class Session;

[[nodiscard]] Verdict MemoryPerPair(Session& session);
[[nodiscard]] Verdict HandlesPerCall(Session& session);
[[nodiscard]] Verdict ProcessStateKept(Session& session);
[[nodiscard]] Verdict ReplyKept(Session& session);

}  // namespace simhost::check
