// The quiet time of a check's process as its watch counts it: on a machine
// with time to spare, the wall time since it was last heard; on one that
// keeps the watch from running, less, yet a hang still reaches the limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "simhost/check/harness/quiet_clock.h"

namespace simhost::check {
namespace {

struct Case {
    const char* Name;
    std::uint32_t Start;      // the tick the watch began at
    std::uint32_t RoundMs;    // how long each round of the watch took
    std::uint32_t HeardEach;  // the process spoke every this many rounds; 0: never
    std::uint32_t LimitMs;
    std::uint32_t WallMs;     // the wall time the watch ran for
    bool Hung;                // whether the counted quiet passed the limit within it
};

TEST(SimhostQuietClock, CountsWhatTheWatchRanForAndAHangStillReachesTheLimit)
{
    const std::vector<Case> cases = {
        {"a hang on a quiet machine, just before the limit", 1000, 20, 0, 3000, 3000, false},
        {"a hang on a quiet machine, just after it", 1000, 20, 0, 3000, 3020, true},
        {"a round a little slow still counts whole", 1000, 100, 0, 3000, 3100, true},
        {"a watch kept from running ten seconds: not hung", 1000, 1000, 0, 3000, 10000, false},
        {"the same hang reaches the limit at last", 1000, 1000, 0, 3000, 31000, true},
        {"a slow call that speaks is never hung", 1000, 20, 100, 3000, 60000, false},
        {"a starved one that speaks seldom neither", 1000, 2000, 3, 3000, 60000, false},
        {"the tick wraps during a hang", 0xFFFFFF00U, 20, 0, 3000, 3020, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QuietClock clock(c.Start);
        bool hung = false;
        std::uint32_t round = 0;
        for (std::uint32_t wall = c.RoundMs; wall <= c.WallMs && !hung; wall += c.RoundMs) {
            ++round;
            const bool heard = c.HeardEach != 0 && round % c.HeardEach == 0;
            hung = clock.Round(c.Start + wall, heard) > c.LimitMs;
        }
        EXPECT_EQ(hung, c.Hung);
    }
}

}  // namespace
}  // namespace simhost::check
