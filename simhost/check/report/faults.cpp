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
        // The check whose rule names the cause leads, wherever it stands.
        if (seen[k].NamesCause && !seen[fault.Lead].NamesCause) {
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
