// The checks on every export call are only as good as the thunk behind
// them: here it meets callees whose faults are known.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "stdcall_call.h"
#include "stdcall_thunk.h"

namespace quobrell::testing {
namespace {

TEST(Thunk, PassesTheArgumentBlockAndReturnsEax)
{
    EXPECT_EQ(CallThroughThunk(reinterpret_cast<const void*>(&QuobrellProbeEcho),
                               Arguments().Int(0x12345678))
                  .Eax,
              0x12345678U);

    unsigned char record[800];
    std::memset(record, 0x11, sizeof record);
    const std::uint32_t last = 0xCAFEF00D;
    std::memcpy(record + sizeof record - sizeof last, &last, sizeof last);
    const CallOutcome outcome = CallThroughThunk(
        reinterpret_cast<const void*>(&QuobrellProbeLastOf804), Arguments().Int(5).Bytes(record, sizeof record));
    EXPECT_EQ(outcome.Eax, last);
    EXPECT_TRUE(KeptStdcall(outcome, 804));
}

TEST(Thunk, TellsWhichRuleTheCalleeBroke)
{
    const struct {
        const char* name;
        void (*function)();
        std::string complaint;
    } cases[] = {
        {"cdecl", &QuobrellProbePopsNothing,
         "ESP came back -4 bytes off (expected 0: the callee pops its 4 bytes of arguments; it popped 0)"},
        {"pops too much", &QuobrellProbePopsEight,
         "ESP came back 4 bytes off (expected 0: the callee pops its 4 bytes of arguments; it popped 8)"},
        {"clobbers", &QuobrellProbeClobbers,
         "EBX came back 0x1, expected 0xb1b1b1b1; ESI came back 0x2, expected 0x51515151; "
         "EDI came back 0x3, expected 0xd1d1d1d1; EBP came back 0x4, expected 0xbebebebe"},
    };
    for (const auto& c : cases) {
        const CallOutcome outcome =
            CallThroughThunk(reinterpret_cast<const void*>(c.function), Arguments().Int(1));
        const ::testing::AssertionResult kept = KeptStdcall(outcome, 4);
        EXPECT_FALSE(kept) << c.name;
        EXPECT_EQ(std::string(kept.message()), c.complaint) << c.name;
    }
}

}  // namespace
}  // namespace quobrell::testing
