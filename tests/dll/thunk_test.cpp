// The checks on every export call are only as good as the thunk behind
// them: here it meets callees whose faults are known.
#include <windows.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "stdcall_call.h"
#include "thunk_probes.h"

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

// The direction flag and the control words a host's arithmetic depends on,
// as the callee left them; the caller's own are back afterwards.
TEST(Thunk, ReadsTheFlagsAndControlWordsTheCalleeLeft)
{
    const FloatingPointControls host{0x1332, std::nullopt};
    const CallOutcome kept = CallThroughThunk(reinterpret_cast<const void*>(&QuobrellProbeEcho), Arguments().Int(1), host);
    EXPECT_EQ(kept.Eflags & 0x400U, 0U);
    // Bit 6 is reserved and reads as set.
    EXPECT_EQ(kept.FpuControl & ~0x40U, 0x1332U);

    const CallOutcome direction =
        CallThroughThunk(reinterpret_cast<const void*>(&QuobrellProbeSetsDirection), Arguments().Int(1), host);
    EXPECT_EQ(direction.Eflags & 0x400U, 0x400U);
    const CallOutcome reset =
        CallThroughThunk(reinterpret_cast<const void*>(&QuobrellProbeResetsFpu), Arguments().Int(1), host);
    EXPECT_EQ(reset.FpuControl, 0x37FU);

    std::uint16_t after = 0;
    asm volatile("fnstcw %0" : "=m"(after));
    EXPECT_NE(after & ~0x40U, 0x1332U) << "the caller's control word is back";

    if (IsProcessorFeaturePresent(PF_XMMI_INSTRUCTIONS_AVAILABLE) != FALSE) {
        const FloatingPointControls sse{0x1332, 0x1900};
        EXPECT_EQ(CallThroughThunk(reinterpret_cast<const void*>(&QuobrellProbeEcho), Arguments().Int(1), sse).Mxcsr,
                  0x1900U);
        EXPECT_EQ(CallThroughThunk(reinterpret_cast<const void*>(&QuobrellProbeMasksSse), Arguments().Int(1), sse)
                      .Mxcsr,
                  0x1F80U);
    }
}

// What a host's next floating-point instruction would meet: a value left on
// the x87 stack, an exception left pending; both read before the thunk
// clears them for its caller.
TEST(Thunk, ReadsTheX87StackAndExceptionsTheCalleeLeft)
{
    const FloatingPointControls host{0x1332, std::nullopt};
    const CallOutcome clean = CallThroughThunk(reinterpret_cast<const void*>(&QuobrellProbeEcho), Arguments().Int(1), host);
    EXPECT_EQ(clean.FpuTag, 0xFFFFU);
    EXPECT_EQ(clean.FpuStatus & 0x3FU, 0U);

    const CallOutcome one =
        CallThroughThunk(reinterpret_cast<const void*>(&QuobrellProbeLeavesOne), Arguments().Int(1), host);
    EXPECT_EQ(one.FpuTag, 0x3FFFU) << "one value, in the register at the top, 7";
    const CallOutcome pending =
        CallThroughThunk(reinterpret_cast<const void*>(&QuobrellProbeLeavesPending), Arguments().Int(1), host);
    EXPECT_EQ(pending.FpuStatus & 0x3FU, 0x4U) << "zero divide";
    EXPECT_EQ(pending.FpuControl & 0x3FU, 0x32U) << "the callee's own control word, not fnstenv's";

    // Neither reaches the caller: this would raise or overflow otherwise.
    volatile double zero = 0.0;
    volatile double one_ = 1.0;
    EXPECT_EQ(one_ + zero, 1.0);
}

// ESP at the callee's entry is 12 mod 16 as GCC-built code expects, or
// lower by the skew asked for.
TEST(Thunk, EntersAtTheStackAlignmentAskedFor)
{
    for (const std::uint32_t skew : {0U, 4U, 8U, 12U}) {
        const CallOutcome outcome = CallThroughThunk(reinterpret_cast<const void*>(&QuobrellProbeStackPointer),
                                                     Arguments().Int(1), std::nullopt, skew);
        EXPECT_EQ(outcome.Eax % 16, (28 - skew) % 16) << "skew " << skew;
        EXPECT_TRUE(KeptStdcall(outcome, 4)) << "skew " << skew;
    }
}

}  // namespace
}  // namespace quobrell::testing
