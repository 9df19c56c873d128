// What stepping tells of an instruction's length, the map of bytes reached,
// the texts a check's process reports them in, and how the checker steers
// its budget and says what was reached.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "simhost/check/report/coverage_report.h"

namespace simhost::check {
namespace {

std::vector<unsigned char> Bytes(std::initializer_list<int> values)
{
    std::vector<unsigned char> bytes(values.size());
    std::transform(values.begin(), values.end(), bytes.begin(), [](int v) { return static_cast<unsigned char>(v); });
    return bytes;
}

TEST(SimhostCoverage, ALengthFromTheEncodingOfABranchAndFromTheStepOtherwise)
{
    struct Case {
        std::vector<unsigned char> Code;
        std::uint32_t From;
        std::uint32_t To;
        std::uint32_t Length;
    };
    const Case cases[] = {
        {Bytes({0xE8, 1, 2, 3, 4}), 0x1000, 0x5000, 5},            // call rel32, wherever it lands
        {Bytes({0xEB, 0x03}), 0x1000, 0x1005, 2},                  // a short jump a few bytes on
        {Bytes({0x75, 0x10}), 0x1000, 0x1002, 2},                  // jne, not taken
        {Bytes({0x0F, 0x84, 0, 0, 0, 0}), 0x1000, 0x0F00, 6},      // je rel32, taken back
        {Bytes({0xC3}), 0x1000, 0x7000, 1},                        // ret
        {Bytes({0xC2, 0x04, 0x00}), 0x1000, 0x7000, 3},            // ret 4
        {Bytes({0xFF, 0x15, 0x64, 0x50, 0, 0x10}), 0x1000, 0x7000, 6},  // call [address]
        {Bytes({0xFF, 0x54, 0x24, 0x08}), 0x1000, 0x7000, 4},      // call [esp+8]
        {Bytes({0xFF, 0xE0}), 0x1000, 0x7000, 2},                  // jmp eax
        {Bytes({0x66, 0xE9, 0, 0, 0, 0}), 0x1000, 0x7000, 6},      // a prefix counts
        {Bytes({0x83, 0xEC, 0x1C}), 0x1000, 0x1003, 3},            // sub esp, 28: the step
        {Bytes({0xF3, 0xAB}), 0x1000, 0x1000, 0},                  // rep stos, again: not known yet
        {Bytes({0x8B, 0x00}), 0x1000, 0x9000, 0},                  // a fault in between
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SteppedLength(c.Code, c.From, c.To), c.Length) << std::hex << int{c.Code[0]} << " to " << c.To;
    }
    EXPECT_TRUE(IsReturn(Bytes({0xC2, 0x04, 0x00})));
    EXPECT_FALSE(IsReturn(Bytes({0xCB})));  // a far return leaves no near caller
    EXPECT_TRUE(IsX87(Bytes({0xD9, 0xE8})));  // fld1
    EXPECT_TRUE(IsX87(Bytes({0x9B})));        // fwait
    EXPECT_FALSE(IsX87(Bytes({0x0F, 0x58, 0xC0})));  // addps
}

TEST(SimhostCoverage, TheMapKeepsItsSectionAndSaysItsRunsAndGaps)
{
    CoverageMap map(0x1000, 0x40);
    EXPECT_EQ(map.Mark(0x1004, 4), 4U);
    EXPECT_EQ(map.Mark(0x1006, 4), 2U);  // two bytes new
    EXPECT_EQ(map.Mark(0x0FF0, 8), 0U);  // before the section
    EXPECT_EQ(map.Mark(0x103E, 8), 2U);  // cut at its end
    EXPECT_EQ(map.Reached(), 8U);
    EXPECT_EQ(RangesText(map.Runs()), "1004+6 103e+2");
    const std::vector<CodeRange> gaps = map.Gaps(2);
    ASSERT_EQ(gaps.size(), 2U);
    EXPECT_EQ(gaps[0].Start, 0x100AU);
    EXPECT_EQ(gaps[0].Length, 0x34U);
    EXPECT_EQ(gaps[1].Start, 0x1000U);

    CoverageMap again(0x1000, 0x40);
    EXPECT_TRUE(MarkRanges(RangesText(map.Runs()), again));
    EXPECT_EQ(again.Reached(), 8U);
    EXPECT_FALSE(MarkRanges("1004+6 zz", again));
    EXPECT_FALSE(MarkRanges("1004", again));
}

TEST(SimhostCoverage, OnlyACompilersFillerIsPadding)
{
    EXPECT_TRUE(IsPadding(std::string("\x90\x8d\xb4\x26\x00\x00\x00\x00\xcc", 9)));
    EXPECT_TRUE(IsPadding(std::string("\x66\x90\x8d\x76\x00", 5)));
    EXPECT_FALSE(IsPadding(std::string("\x90\xc3", 2)));
    EXPECT_FALSE(IsPadding(std::string("\x8d\x76\x01", 3)));
}

TEST(SimhostCoverage, OnlyWholeFillersBeforeABoundaryArePadding)
{
    struct Case {
        std::string Code;
        std::size_t Padding;
    };
    const Case cases[] = {
        {std::string("\xc3\x90\x90\x90", 4), 3},                      // ret, then nops
        {std::string("\x89\xc8\x8d\x74\x26\x00", 6), 4},              // a 4-byte lea filler
        {std::string("\xc3\x66\x90\x8d\x76\x00", 6), 5},              // two fillers
        {std::string("\xc7\x44\x24\x04\x00\x00\x00\x00", 8), 0},    // zeros that end a mov
        {std::string("\x83\xc4\x0c", 3), 0},                          // code to the end
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PaddingBefore(c.Code), c.Padding) << c.Code.size();
    }
}

// A file of one code section at 0x1000, its bytes at 0x200 in the file.
std::string FileWithCode(const std::string& code)
{
    std::string file(0x200, '\0');
    const auto put = [&](std::size_t at, std::uint32_t value, int width) {
        for (int k = 0; k < width; ++k) {
            file[at + static_cast<std::size_t>(k)] = static_cast<char>((value >> (8 * k)) & 0xFFU);
        }
    };
    put(0x3C, 0x80, 4);
    put(0x80 + 6, 1, 2);      // one section
    put(0x80 + 20, 0xE0, 2);  // the optional header's size
    const std::size_t section = 0x80 + 24 + 0xE0;
    put(section + 8, static_cast<std::uint32_t>(code.size()), 4);
    put(section + 12, 0x1000, 4);
    put(section + 16, static_cast<std::uint32_t>(code.size()), 4);
    put(section + 20, 0x200, 4);
    return file + code;
}

TEST(SimhostCoverage, TheBudgetIsSteeredByWhatIsNewAndTheNoteSaysWhatWasReached)
{
    // 0x00..0x0f and 0x20..0x2f: Call; 0x10..0x1b: Free; 0x1c..0x1f: a
    // filler; 0x30..0x3f: never reached.
    std::string code(0x40, '\x01');
    code.replace(0x1C, 4, std::string("\x8d\x74\x26\x00", 4));
    const std::string file = FileWithCode(code);
    CoverageTally tally(3, file);
    EXPECT_EQ(tally.NextPlan(), "3.1ff");
    const std::vector<std::string> first{"code 268435456 4096 64", "export Call 4096", "export Free 4112",
                                         "reached Call 1 5 1000+10 1020+10", "reached Free 1 3 1010+c"};
    tally.Take(first);
    EXPECT_EQ(tally.NextPlan(), "1.1ff");
    tally.Take({"code 268435456 4096 64", "reached Call 1 5 1000+10"});  // nothing new: passed over once
    EXPECT_EQ(tally.NextPlan(), "");                                 // the budget is spent
    EXPECT_EQ(tally.Summary(),
              "reached 44 of 60 bytes of code (73.3%; the code section's 64 bytes less 4 of padding) in 3 stepped "
              "calls, of a budget of 3 (--budget); by export: Call 32, Free 12; largest never reached: 0x10001030 "
              "(16 bytes, Free+0x20)");
    EXPECT_NE(tally.Json().find("\"padding_bytes\":4"), std::string::npos);

    // Call, a channel's export, is stepped in every check's process, from its
    // call numbered 1 too once its first reach nothing new; Name, which has
    // no channel, is passed over in the next check's process instead.
    CoverageTally steered(10, file);
    steered.Take(first);
    steered.Take({"code 268435456 4096 64", "reached Call 2 9 1000+10", "reached Name 1 1 1030+1"});
    EXPECT_EQ(steered.NextPlan(), "5.1ff.0,1,0,0,0,0,0,0,0");
    steered.Take({"code 268435456 4096 64", "reached Name 1 1 1030+1"});
    EXPECT_EQ(steered.NextPlan(), "4.17f.0,1,0,0,0,0,0,1,0");
    steered.Take({"code 268435456 4096 64"});
    EXPECT_EQ(steered.NextPlan(), "4.1ff.0,1,0,0,0,0,0,1,0");

    // A stepped call that reached nothing new steers the next processes'
    // later calls: numbered 1, 2, 4, ... 256 (from 0), then 1 again.
    CoverageTally later(100, file);
    later.Take(first);
    std::vector<std::string> plans;
    for (int k = 0; k < 10; ++k) {
        later.Take({"code 268435456 4096 64", "reached Free 1 3 1010+c"});
        later.Take({"code 268435456 4096 64"});
        plans.push_back(later.NextPlan());
    }
    EXPECT_EQ(plans.front(), "97.1ff.0,0,1,0,0,0,0,0,0");
    EXPECT_EQ(plans.at(1), "96.1ff.0,0,2,0,0,0,0,0,0");
    EXPECT_EQ(plans.at(8), "89.1ff.0,0,256,0,0,0,0,0,0");
    EXPECT_EQ(plans.at(9), "88.1ff.0,0,1,0,0,0,0,0,0");

    CoverageTally none(3, file);
    none.Take({"none this Windows has no AddVectoredExceptionHandler (Windows XP on)"});
    EXPECT_EQ(none.NextPlan(), "");
    EXPECT_EQ(none.Summary(), "coverage not measured: this Windows has no AddVectoredExceptionHandler (Windows XP on)");

    // Where DllMain's attach cannot be stepped, the figure says it lacks it.
    CoverageTally withoutAttach(3, file);
    withoutAttach.Take({"unstepped DllMain's attach: this Windows has no LdrRegisterDllNotification (Windows Vista on)",
                        "code 268435456 4096 64", "export Call 4096", "reached Call 1 5 1000+10"});
    EXPECT_NE(withoutAttach.Summary().find("by export: Call 16; not stepped: DllMain's attach: this Windows has no "
                                           "LdrRegisterDllNotification (Windows Vista on); largest never reached"),
              std::string::npos)
        << withoutAttach.Summary();
    EXPECT_NE(withoutAttach.Json().find("\"not_stepped\":\"DllMain's attach: this Windows has no "
                                        "LdrRegisterDllNotification (Windows Vista on)\""),
              std::string::npos)
        << withoutAttach.Json();
    EXPECT_EQ(tally.Json().find("not_stepped"), std::string::npos);
}

}  // namespace
}  // namespace simhost::check
