#include "simhost/check/file/ordinals.h"

#include <algorithm>

namespace simhost::check {

std::vector<OrdinalMismatch> OrdinalsOffTable(const std::vector<ExportedName>& exports)
{
    std::vector<OrdinalMismatch> mismatches;
    for (const HostOrdinal& wanted : HostOrdinals) {
        const auto found = std::find_if(exports.begin(), exports.end(),
                                        [&](const ExportedName& e) { return e.Name == wanted.Name; });
        if (found != exports.end() && found->Ordinal != wanted.Ordinal) {
            mismatches.push_back({found->Name, found->Ordinal, wanted.Ordinal});
        }
    }
    return mismatches;
}

std::string DescribeMismatches(const std::vector<OrdinalMismatch>& mismatches)
{
    std::string text;
    for (const OrdinalMismatch& m : mismatches) {
        text += (text.empty() ? "" : "; ") + m.Name + " has ordinal " + std::to_string(m.Ordinal) +
                ", the host's table " + std::to_string(m.HostOrdinal);
    }
    return text;
}

}  // namespace simhost::check
