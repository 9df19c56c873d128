// One fault, one FAIL: the checks that met the same fault, grouped. A fault
// is known by a key its checks' processes saw: the first breach of a rule in
// an export call, or the place of a crash (module and offset). The report
// shows each group once, at its first member's place, through its lead: the
// check whose own rule names the cause, else the first. Plain C++.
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
};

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
