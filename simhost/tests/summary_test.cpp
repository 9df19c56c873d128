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

// One head in either language: the faults and the leads named, the rest
// counted, from the same tally.
TEST(SimhostCheckSummary, TheHeadCountsFaultsAndNamesTheirLeadsInEitherLanguage)
{
    Tally tally{57, 9, {"a.f", "b.f", "c.f", "d.f"}, 0, 0, 0, 0, 0, 0};
    tally.Faults = 4;
    struct Case {
        Language In;
        const char* Line;
    };
    const Case cases[] = {
        {Language::English, "H.dll: 9 of 57 checks broke, 4 faults (a.f, b.f, c.f and 1 more) (1.0 s)"},
        {Language::Japanese,
         "H.dll: 検査 57 件中 9 件が違反（a.f, b.f, c.f ほか 1 件）、原因 4 件（1.0 秒）"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LastLine("H.dll", tally, 1000, c.In), c.Line);
    }
    tally.Faults = 1;
    tally.BrokeNames = {"a.f"};
    EXPECT_EQ(LastLine("H.dll", tally, 1000), "H.dll: 9 of 57 checks broke, 1 fault (a.f) (1.0 s)");
}

}  // namespace
}  // namespace simhost::check
