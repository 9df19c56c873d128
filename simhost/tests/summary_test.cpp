// The checker's last line and exit status: a FAIL breaks, a WARN only
// under --strict, a check that could not run leaves it open.
#include <gtest/gtest.h>

#include "simhost/check/summary.h"

namespace simhost::check {
namespace {

TEST(SimhostCheckSummary, CountsEveryWayACheckEndedAndChoosesTheStatus)
{
    struct Case {
        Tally Counts;
        bool Strict = false;
        const char* Line = "";
        int Status = 0;
    };
    const Case cases[] = {
        {{57, 0, 0, 0}, false, "all 57 checks held", ChecksHeld},
        {{57, 0, 2, 0}, false, "none of 57 checks broke, 2 warned", ChecksHeld},
        {{57, 0, 2, 0}, true, "2 of 57 checks broke (2 of them WARNs, under --strict)", ChecksBroke},
        {{57, 3, 0, 0}, false, "3 of 57 checks broke", ChecksBroke},
        {{57, 3, 1, 0}, false, "3 of 57 checks broke, 1 warned", ChecksBroke},
        {{57, 3, 1, 2}, true, "4 of 57 checks broke (1 of them WARNs, under --strict)", ChecksBroke},
        {{57, 0, 0, 5}, false, "none of 57 checks broke, 5 could not run", ChecksNotRun},
        {{57, 0, 1, 5}, false, "none of 57 checks broke, 5 could not run, 1 warned", ChecksNotRun},
        {{57, 0, 0, 0}, true, "all 57 checks held", ChecksHeld},
    };
    for (const Case& c : cases) {
        const Summary summary = Summarize(c.Counts, c.Strict);
        EXPECT_EQ(summary.Line, c.Line);
        EXPECT_EQ(summary.Status, c.Status) << c.Line;
    }
}

}  // namespace
}  // namespace simhost::check
