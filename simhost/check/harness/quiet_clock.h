// How long a check's process has been quiet, as the watch over it counts:
// the time since it was last heard, round by round of the watch, each
// round at most its allowance. A round of the watch waits a little for the
// process to end and takes little more on a machine with time to spare;
// one that takes far longer was kept from running, by a loaded machine or
// a busy wineserver, and so was the process it watches, whose call is not
// to be taken for hung for it. A hang still reaches any limit: at the
// latest after limit / allowance rounds. Plain C++.
#pragma once

#include <algorithm>
#include <cstdint>

namespace simhost::check {

class QuietClock {
public:
    static constexpr std::uint32_t RoundWaitMs = 20;
    static constexpr std::uint32_t RoundAllowanceMs = 100;

    // `now`: a millisecond tick that may wrap, as GetTickCount's.
    explicit QuietClock(std::uint32_t now) : roundBegan_(now) {}

    // A round ended at `now`; `heard`: the process said something in it.
    // The quiet time counted so far.
    std::uint32_t Round(std::uint32_t now, bool heard)
    {
        quiet_ = heard ? 0 : quiet_ + std::min(now - roundBegan_, RoundAllowanceMs);
        roundBegan_ = now;
        return quiet_;
    }

private:
    std::uint32_t roundBegan_;
    std::uint32_t quiet_ = 0;
};

}  // namespace simhost::check
