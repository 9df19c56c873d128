#include "simhost/check/report/faults.h"

#include <algorithm>
#include <map>

#include "simhost/check/words/report_text.h"

namespace simhost::check {

std::vector<Fault> GroupFaults(std::span<const FaultSeen> seen)
{
    std::vector<Fault> faults;
    std::map<std::string, std::size_t> byKey;  // index in faults
    for (std::size_t k = 0; k < seen.size(); ++k) {
        if (!seen[k].Broke) {
            continue;
        }
        const auto known = seen[k].Key.empty() ? byKey.end() : byKey.find(seen[k].Key);
        if (known == byKey.end()) {
            if (!seen[k].Key.empty()) {
                byKey.emplace(seen[k].Key, faults.size());
            }
            faults.push_back({k, {}, k});
            continue;
        }
        Fault& fault = faults[known->second];
        // A FAIL leads, never hidden under a WARN; then the check whose rule
        // names the cause, wherever it stands.
        const auto rank = [&](std::size_t at) { return (seen[at].Warning ? 0 : 2) + (seen[at].NamesCause ? 1 : 0); };
        if (rank(k) > rank(fault.Lead)) {
            fault.Others.push_back(fault.Lead);
            fault.Lead = k;
        } else {
            fault.Others.push_back(k);
        }
    }
    for (Fault& fault : faults) {
        std::sort(fault.Others.begin(), fault.Others.end());
    }
    return faults;
}

std::string FaultKey(const FaultClues& clues)
{
    if (!clues.Cause.empty()) {
        return "cause " + clues.Cause;
    }
    if (!clues.Ended.empty()) {
        if (!clues.Convention.empty()) {
            return clues.ConventionCause.empty() ? "breach " + clues.Convention : "cause " + clues.ConventionCause;
        }
        return clues.Ended;
    }
    if (!clues.Rule.empty()) {
        return "breach " + clues.Rule + (clues.RuleIn.empty() ? "" : " in " + clues.RuleIn);
    }
    return {};
}

std::string AlsoBrokeLine(std::span<const std::string> others)
{
    if (others.empty()) {
        return {};
    }
    return Wrapped("also broke: " + std::to_string(others.size()) + (others.size() == 1 ? " check (" : " checks (") +
                       CutList(others, " ", 2 * ReportColumns) + ")",
                   ReportColumns, 17, 5);
}

}  // namespace simhost::check
