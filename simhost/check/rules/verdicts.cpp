#include "simhost/check/rules/verdicts.h"

#include "simhost/host_rules.h"

namespace simhost::check {

// A rule of the host's entries broken in this check, though the rule's own
// check on every channel held: what this check's answers led to is this
// check's FAIL (a WARN for a check that rests on a hazard). Broken there
// too, it is that check's alone. The rules' own checks run before every
// other (run_checks.cpp), so that no verdict hangs on a row's place.
std::string JudgeBreaches(const CheckRow& row, const std::map<std::string, std::string>& seenHere,
                          std::map<std::string, bool, std::less<>>& ruleHeld, Verdict& seen)
{
    const auto broken = [](const Verdict& v) { return v.Kind == Outcome::Fail || v.Kind == Outcome::Warn; };
    for (std::size_t rule = 0; rule < static_cast<std::size_t>(HostRule::Count); ++rule) {
        if (RuleCheck(static_cast<HostRule>(rule)) == row.Name) {
            ruleHeld[std::string(row.Name)] = !broken(seen);
            return broken(seen) ? std::string(row.Name) : std::string();
        }
    }
    for (std::size_t rule = 0; rule < static_cast<std::size_t>(HostRule::Count); ++rule) {
        std::string name(RuleCheck(static_cast<HostRule>(rule)));
        const auto breach = seenHere.find(name);
        const auto held = ruleHeld.find(name);
        if (!broken(seen) && breach != seenHere.end() && held != ruleHeld.end() && held->second) {
            const CheckRow* judged = FindCheck(name);
            seen = {judged != nullptr && judged->RestsOn == Basis::Hazard ? Outcome::Warn : Outcome::Fail,
                    breach->second};
            return name;
        }
    }
    return {};
}

// A FAIL rests on a rule only: what breaks a check that rests on a hazard
// is a WARN, and one that states a fact at most a NOTE.
Verdict OnItsBasis(const CheckRow& row, Verdict seen)
{
    if (row.RestsOn == Basis::Hazard && seen.Kind == Outcome::Fail) {
        seen.Kind = Outcome::Warn;
    }
    if (row.RestsOn == Basis::Fact && (seen.Kind == Outcome::Fail || seen.Kind == Outcome::Warn)) {
        seen.Kind = Outcome::Note;
    }
    return seen;
}

}  // namespace simhost::check
