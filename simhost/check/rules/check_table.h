// The checker's table: every check a row, in the order shown, with what it
// rests on, its rule in one sentence, the usual mend and the function that
// runs it. Every check's name comes from here; nothing else spells one.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "simhost/check/words/check_names.h"
#include "simhost/check/words/outcome.h"

namespace simhost::check {

struct PeFacts;
class Session;

// What a check rests on: a rule the host states (its breach is a FAIL), a
// hazard that breaks no rule but crashes or misreads under a plausible host
// (a WARN), or a fact a sysop should know (at most a NOTE).
enum class Basis { Rule, Hazard, Fact };

using FileCheck = Verdict (*)(const PeFacts& facts);
using ProcessCheck = Verdict (*)(Session& session);
// From every call of the process checks: the first breach seen, with the
// check it was seen in, or none.
using CallsCheck = Verdict (*)(const std::optional<std::string>& breach);

struct CheckRow {
    std::string_view Name;
    Basis RestsOn = Basis::Rule;
    std::string_view Rule;  // the rule, hazard or fact, one sentence
    std::string_view Mend;  // what usually mends a plug-in that breaks it; empty for a fact
    // The function that runs it: one of the three.
    FileCheck OnFile = nullptr;        // in the checker, on the file's facts
    ProcessCheck InProcess = nullptr;  // in a process of its own
    CallsCheck FromCalls = nullptr;    // gathered from the process checks' calls
};

[[nodiscard]] std::span<const CheckRow> CheckTable();
// The row of that name; null for none.
[[nodiscard]] const CheckRow* FindCheck(std::string_view name);

}  // namespace simhost::check
