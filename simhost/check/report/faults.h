// One fault, one FAIL: the checks that met the same fault, grouped. A fault
// is known by a key its checks' processes saw: the first breach of a rule in
// an export call, or the place of a crash (module and offset). The report
// shows each group once, at its first member's place, through its lead: a
// FAIL before a WARN, the check whose own rule names the cause, else the
// first. Plain C++.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace simhost::check {

// What grouping needs of one check's result, in the report's order.
struct FaultSeen {
    bool Broke = false;  // a FAIL or a WARN
    std::string Key;     // the fault it met; empty: a fault of its own
    bool NamesCause = false;  // its own rule is the one the key names
    bool Warning = false;     // a WARN, not a FAIL
};

// What a broken check's process met, field by field, each empty where it
// met none of it; the fault's key is made of them, never of its reason.
struct FaultClues {
    std::string Cause;            // the mend its reason names (fitting_mends.h)
    std::string Convention;       // the first calling-convention check its process saw broken
    std::string ConventionCause;  // the mend that breach's reason names
    std::string Ended;            // how its process ended, when the plug-in ended it: "exit 7 in Call"
    std::string Rule;             // the host entry's rule whose breach its verdict is
    std::string RuleIn;           // the export call that rule was first broken in
};

// The key the checks that met one fault share: the cause named, else what
// ended the process (through the calling-convention breach before it,
// where one came), else the rule's first breach in its export call; empty:
// a fault of its own.
[[nodiscard]] std::string FaultKey(const FaultClues& clues);

struct Fault {
    std::size_t Lead = 0;             // the check shown
    std::vector<std::size_t> Others;  // the other checks it broke, in order
    std::size_t First = 0;            // where the report shows it
};

[[nodiscard]] std::vector<Fault> GroupFaults(std::span<const FaultSeen> seen);

// The line under a fault's lead that names the other checks it broke,
// wrapped as the report's lines; empty for none.
[[nodiscard]] std::string AlsoBrokeLine(std::span<const std::string> others);

}  // namespace simhost::check
