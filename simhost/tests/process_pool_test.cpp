// The pool of the checks' processes when the wait for its threads fails:
// the check fetched ends as a FAIL that says so, at once, and the checks
// after it still get their own results.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "simhost/check/harness/process_pool.h"

namespace simhost::check {
namespace {

// How many waits fail before they work, and how.
std::atomic<int> FailuresLeft{0};  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
std::atomic<DWORD> FailWith{WAIT_FAILED};  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

DWORD WINAPI FlakyWait(DWORD count, const HANDLE* handles, BOOL all, DWORD milliseconds)
{
    if (FailuresLeft.fetch_sub(1) > 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FailWith.load();
    }
    return WaitForMultipleObjects(count, handles, all, milliseconds);
}

Fetched Passes(const std::string& check, const std::string& plan)
{
    Fetched fetched;
    fetched.Run.Seen = {Outcome::Pass, check + "/" + plan};
    return fetched;
}

constexpr const char* Failed = "the checker could not wait for its process: error 6";
constexpr const char* Odd = "the checker could not wait for its process: error 258";

struct Case {
    const char* Name;
    std::uint32_t Size;
    int Failures;  // enough that a pool that waits again and again gets through
    DWORD Returned;
    std::vector<Verdict> Said;  // by place; a FAIL's reason starts so
};

TEST(SimhostCheckProcessPool, AFailedWaitFailsTheCheckFetchedAndNoOther)
{
    const Verdict a{Outcome::Pass, "a/1"};
    const Verdict b{Outcome::Pass, "b/2"};
    const Verdict c{Outcome::Pass, "c/3"};
    const Verdict failed{Outcome::Fail, Failed};
    const std::vector<Case> cases = {
        {"waits work", 8, 0, WAIT_FAILED, {a, b, c}},
        {"one wait fails", 8, 1, WAIT_FAILED, {failed, b, c}},
        {"one fails, one at a time", 1, 1, WAIT_FAILED, {failed, b, c}},
        {"every wait fails", 8, 1000, WAIT_FAILED, {failed, failed, failed}},
        {"every wait fails, one at a time", 1, 1000, WAIT_FAILED, {failed, failed, failed}},
        {"a wait returns what no wait for ever may", 2, 1, WAIT_TIMEOUT, {{Outcome::Fail, Odd}, b, c}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.Name);
        FailuresLeft = row.Failures;
        FailWith = row.Returned;
        ProcessPool pool(row.Size, {"a", "b", "c"}, &Passes, &FlakyWait);
        pool.Plan(0, "1");
        pool.Plan(1, "2");
        pool.Plan(2, "3");
        for (std::size_t place = 0; place < row.Said.size(); ++place) {
            const Verdict seen = pool.Fetch(place).Run.Seen;
            const Verdict& said = row.Said[place];
            EXPECT_EQ(seen.Kind, said.Kind) << place << ": " << seen.Reason;
            EXPECT_EQ(seen.Reason.substr(0, said.Reason.size()), said.Reason) << place;
        }
        FailuresLeft = 0;
    }
}

}  // namespace
}  // namespace simhost::check
