// The checker's last line and exit status: a FAIL breaks, a WARN only
// under --strict, a check that could not run leaves it open.
#include <gtest/gtest.h>

#include "simhost/check/report/summary.h"

namespace simhost::check {
namespace {

TEST(SimhostCheckSummary, CountsEveryWayACheckEndedAndChoosesTheStatus)
{
    struct Case {
        Tally Counts;
        const char* Line = "";
        int Status = 0;
    };
    // As Count gives them: under --strict a WARN is among the broken.
    const Case cases[] = {
        {{57, 0, {}, 0, 0, 0, 0, 0, 0}, "H.dll: all 57 checks held (1.0 s)", ChecksHeld},
        {{57, 0, {}, 0, 2, 0, 0, 0, 0}, "H.dll: all 57 checks held; 2 warnings (1.0 s)", ChecksHeld},
        {{57, 2, {"a.w", "b.w"}, 2, 0, 0, 0, 0, 0},
         "H.dll: 2 of 57 checks broke (a.w, b.w); 2 of them WARNs, under --strict (1.0 s)", ChecksBroke},
        {{57, 3, {"a.f", "b.f", "c.f"}, 0, 0, 0, 0, 0, 0}, "H.dll: 3 of 57 checks broke (a.f, b.f, c.f) (1.0 s)",
         ChecksBroke},
        {{57, 3, {"a.f", "b.f", "c.f"}, 0, 1, 0, 0, 0, 0},
         "H.dll: 3 of 57 checks broke (a.f, b.f, c.f); 1 warning (1.0 s)", ChecksBroke},
        {{57, 4, {"a.f", "b.f", "c.f", "d.w"}, 1, 0, 0, 0, 2, 0},
         "H.dll: 4 of 57 checks broke (a.f, b.f, c.f and 1 more); 1 of them a WARN, under --strict, 2 not run "
         "(1.0 s)",
         ChecksBroke},
        {{57, 0, {}, 0, 0, 0, 0, 5, 0}, "H.dll: none of 57 checks broke; 5 not run (1.0 s)", ChecksNotRun},
        {{57, 0, {}, 0, 1, 0, 0, 5, 0}, "H.dll: none of 57 checks broke; 1 warning, 5 not run (1.0 s)",
         ChecksNotRun},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LastLine("H.dll", c.Counts, 1000), c.Line);
        EXPECT_EQ(ExitStatus(c.Counts), c.Status) << c.Line;
    }
}

}  // namespace
}  // namespace simhost::check
