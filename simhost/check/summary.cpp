#include "summary.h"

namespace simhost::check {

Summary Summarize(const Tally& tally, bool strict)
{
    const std::string of = std::to_string(tally.Checks);
    const std::string warned = tally.Warned > 0 && !strict ? ", " + std::to_string(tally.Warned) + " warned" : "";
    const std::size_t broke = tally.Failed + (strict ? tally.Warned : 0);
    if (broke > 0) {
        const std::string strictly = strict && tally.Warned > 0
                                         ? " (" + std::to_string(tally.Warned) + " of them WARNs, under --strict)"
                                         : "";
        return {std::to_string(broke) + " of " + of + " checks broke" + strictly + warned, ChecksBroke};
    }
    if (tally.NotRun > 0) {
        return {"none of " + of + " checks broke, " + std::to_string(tally.NotRun) + " could not run" + warned,
                ChecksNotRun};
    }
    if (tally.Warned > 0) {
        return {"none of " + of + " checks broke" + warned, ChecksHeld};
    }
    return {"all " + of + " checks held", ChecksHeld};
}

}  // namespace simhost::check
