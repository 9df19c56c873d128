// The verdicts the rules come to beyond one check's own run: a FAIL rests
// on a rule only, and a breach of a host entry's rule seen in a check is
// judged against that rule's own check.
#pragma once

#include <map>
#include <string>

#include "simhost/check/rules/check_table.h"
#include "simhost/check/words/outcome.h"

namespace simhost::check {

// A rule of the host's entries broken in `row`'s run (`seenHere`: the
// rule's check, the breach), judged against whether that rule's own check
// on every channel held (`ruleHeld`, which a rule's own row fills in).
void JudgeBreaches(const CheckRow& row, const std::map<std::string, std::string>& seenHere,
                   std::map<std::string, bool, std::less<>>& ruleHeld, Verdict& seen);

// What breaks a check that rests on a hazard is a WARN, and one that
// states a fact at most a NOTE.
[[nodiscard]] Verdict OnItsBasis(const CheckRow& row, Verdict seen);

}  // namespace simhost::check
