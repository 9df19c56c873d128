#include <gtest/gtest.h>

#include <algorithm>

#include <array>
#include <string>
#include <vector>

#include "simhost/check/report/faults.h"
#include "simhost/check/rules/file_checks.h"
#include "simhost/check/report/report.h"
#include "simhost/check/words/report_text.h"
#include "simhost/check/report/selection.h"

namespace simhost::check::testing {
namespace {

// Every line of a text within `columns`.
std::size_t Widest(const std::string& lines)
{
    std::size_t widest = 0;
    for (std::size_t at = 0; at < lines.size();) {
        const std::size_t end = lines.find('\n', at);
        widest = std::max(widest, Columns(std::string_view(lines).substr(at, end - at)));
        at = end == std::string::npos ? lines.size() : end + 1;
    }
    return widest;
}

TEST(ReportText, APlugInsTextIsEscapedAndCutToItsColumns)
{
    struct Case {
        std::string Text;
        std::string Shown;
    };
    const std::vector<Case> cases{
        {"Quobrell", "\"Quobrell\""},
        {"", "\"\""},
        // Control characters in caret form: nothing a terminal obeys.
        {"a\r\nb\x1b[31mc\x7f", "\"a^M^Jb^[[31mc^?\""},
        {"\xc2\x85x", "\"^U+0085x\""},  // NEL, a C1 control
        // Bytes that are no UTF-8 are named, never passed on.
        {"\xff\xc3(", "\"\\xFF\\xC3(\""},
        // 60 columns: at most 59 and the ellipsis, then the length.
        {std::string(60, 'a'), "\"" + std::string(60, 'a') + "\""},
        {std::string(61, 'a'), "\"" + std::string(59, 'a') + "…\" (61 characters)"},
        // A full-width character takes two columns, and is never split.
        {"【" + std::string(58, 'a') + "】", "\"【" + std::string(57, 'a') + "…\" (60 characters)"},
        {std::string(58, 'a') + "^\x01", "\"" + std::string(58, 'a') + "^…\" (60 characters)"},  // ^A whole or not at all
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Quoted(c.Text), c.Shown) << c.Text;
        EXPECT_LE(Columns(Quoted(c.Text)), 2 + QuotedColumns + 16) << c.Text;
    }
    EXPECT_EQ(Escaped(std::string(70, 'x'), 10), "xxxxxxxxx… (70 characters)");
    EXPECT_EQ(Columns("【 名  称 】Quobrell"), 20U);
}

TEST(ReportText, AListIsCutWithTheNumberLeftOut)
{
    const std::vector<std::string> names{"GetProcessHeap", "HeapAlloc", "HeapFree", "MessageBoxA"};
    EXPECT_EQ(CutList(names, " ", 100), "GetProcessHeap HeapAlloc HeapFree MessageBoxA");
    EXPECT_EQ(CutList(names, " ", 40), "GetProcessHeap HeapAlloc … (2 more)");
    EXPECT_EQ(CutList(names, " ", 10), "… (4 more)");
    EXPECT_EQ(CutList({}, " ", 10), "");
    for (std::size_t room = 10; room < 60; ++room) {
        EXPECT_LE(Columns(CutList(names, ", ", room)), std::max<std::size_t>(room, 10)) << room;
    }
}

TEST(ReportText, LinesAreWrappedAtBlanksWithinTheirColumns)
{
    EXPECT_EQ(Wrapped("PASS a.b"), "PASS a.b\n");
    EXPECT_EQ(Wrapped("aaa bbb ccc ddd", 8, 2), "aaa bbb\n  ccc\n  ddd\n");
    EXPECT_EQ(Wrapped("mend: x y", 10, 4, 2), "  mend: x\n    y\n");
    // A word longer than a line is broken between characters, a wide one
    // never in its middle.
    EXPECT_EQ(Wrapped("ab cdefghijk", 5, 1), "ab\n cdef\n ghij\n k\n");
    EXPECT_EQ(Wrapped("【】【】【", 5, 0), "【】\n【】\n【\n");
    std::string long_reason;
    for (int k = 0; k < 60; ++k) {
        long_reason += "word" + std::to_string(k) + " 【全角】 ";
    }
    const std::string wrapped = Wrapped("FAIL x.y: " + long_reason);
    EXPECT_LE(Widest(wrapped), ReportColumns);
    EXPECT_GT(std::count(wrapped.begin(), wrapped.end(), '\n'), 5);
}

TEST(ReportText, GlobsMatchWholeNames)
{
    struct Case {
        const char* Glob;
        const char* Name;
        bool Matches;
    };
    const std::vector<Case> cases{
        {"conv.*", "conv.ebx_kept", true},       {"conv.*", "conv.", true},
        {"conv.*", "xconv.ebx_kept", false},     {"*_kept", "conv.ebx_kept", true},
        {"*_kept", "conv.ebx_kept_by_load", false}, {"conv.e?x_kept", "conv.ebx_kept", true},
        {"conv.e?x_kept", "conv.ex_kept", false}, {"*.*_*_*", "host.reply_null_x", true},
        {"exports.Name", "exports.Name", true},  {"exports.Name", "exports.Names", false},
        {"*", "anything", true},                 {"", "a", false},
        {"a*b*c", "aXbYbZc", true},              {"a*b*c", "aXbYbZ", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GlobMatches(c.Glob, c.Name), c.Matches) << c.Glob << " " << c.Name;
    }
}

Verdict Holds(const PeFacts& /*facts*/)
{
    return {};
}
Verdict InItsProcess(Session& /*session*/)
{
    return {};
}
Verdict FromItsCalls(const std::optional<std::string>& /*breach*/)
{
    return {};
}

// A small table of each kind of check.
constexpr std::array<CheckRow, 6> Rows{{
    {"file.a", Basis::Rule, "rule a", "mend a", &Holds, nullptr, nullptr},
    {"file.b", Basis::Fact, "fact b", {}, &Holds, nullptr, nullptr},
    {"host.c", Basis::Rule, "rule c", "mend c", nullptr, &InItsProcess, nullptr},
    {"host.d", Basis::Hazard, "hazard d", "mend d", nullptr, &InItsProcess, nullptr},
    {"conv.e", Basis::Rule, "rule e", "mend e", nullptr, nullptr, &FromItsCalls},
    {"conv.f", Basis::Rule, "rule f", "mend f", nullptr, nullptr, &FromItsCalls},
}};

// The choices as one word per row: run, skip (with its reason), -, or
// calls for a check run for the calls it makes.
std::string Described(const std::vector<std::string>& only, const std::vector<std::string>& skip)
{
    const Result<std::vector<Choice>> chosen = Choose(Rows, only, skip);
    if (!chosen.Ok()) {
        return chosen.Problem();
    }
    std::string out;
    for (const Choice& c : chosen.Value()) {
        out += out.empty() ? "" : " ";
        out += c.What == Chosen::NotChosen ? "-"
               : c.What == Chosen::Skipped ? "skip(" + c.Reason + ")"
               : c.ForItsCalls             ? "calls"
                                           : "run";
    }
    return out;
}

TEST(CheckSelection, OnlyAndSkipChooseByGlob)
{
    struct Case {
        std::vector<std::string> Only;
        std::vector<std::string> Skip;
        const char* Expected;
    };
    const std::vector<Case> cases{
        {{}, {}, "run run run run run run"},
        {{"file.*"}, {}, "run run - - - -"},
        {{"file.a", "host.d"}, {}, "run - - run - -"},
        // A calls check brings every check whose calls it judges.
        {{"conv.e"}, {}, "- - calls calls run -"},
        {{"conv.e", "host.c"}, {}, "- - run calls run -"},
        // Chosen and skipped is skipped, with the reason given or its own.
        {{"file.*"}, {"file.b=too slow, see #4"}, "run skip(skipped: too slow, see #4) - - - -"},
        {{}, {"*.?"}, "skip(skipped by --skip *.?) skip(skipped by --skip *.?) skip(skipped by --skip *.?) "
                      "skip(skipped by --skip *.?) skip(skipped by --skip *.?) skip(skipped by --skip *.?)"},
        {{"conv.*"}, {"host.c=a=b"}, "- - skip(skipped: a=b) calls run run"},
        {{}, {"file.a="}, "skip(skipped: ) run run run run run"},
        // A pattern that matches nothing is refused by name.
        {{"conv.*", "cnov.*"}, {}, "--only \"cnov.*\" matches no check (--check --list shows them)"},
        {{}, {"file.z=why"}, "--skip \"file.z\" matches no check (--check --list shows them)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Described(c.Only, c.Skip), c.Expected);
    }
}

Reported Seen(const CheckRow& row, Outcome kind, std::string reason = {})
{
    return {&row, {kind, std::move(reason)}, 0, false, {}, {}, false};
}

TEST(CheckReport, AFailOrWarnEndsWithItsMendWithinTheColumns)
{
    EXPECT_EQ(CheckLines(Seen(Rows[0], Outcome::Pass)), "PASS file.a\n");
    EXPECT_EQ(CheckLines(Seen(Rows[0], Outcome::Fail, "it broke")), "FAIL file.a: it broke\n     mend: mend a\n");
    EXPECT_EQ(CheckLines(Seen(Rows[3], Outcome::Warn, "a hazard")), "WARN host.d: a hazard\n     mend: mend d\n");
    EXPECT_EQ(CheckLines(Seen(Rows[1], Outcome::Note, "a fact")), "NOTE file.b: a fact\n");
    EXPECT_EQ(CheckLines(Seen(Rows[2], Outcome::Skipped, "skipped: slow")), "SKIP host.c: skipped: slow\n");
    EXPECT_EQ(CheckLines(Seen(Rows[2], Outcome::NotRun, "not checked")), "NOTE host.c: not checked\n");
    // What the plug-in said never steers the terminal, whatever built the reason.
    EXPECT_EQ(CheckLines(Seen(Rows[1], Outcome::Note, "said \x1b[2J\nPASS x")), "NOTE file.b: said ^[[2J^JPASS x\n");
    Reported aligned = Seen(Rows[2], Outcome::Fail, "crashed, entered with ESP at 8 mod 16");
    aligned.MendToo = "and this";
    EXPECT_EQ(CheckLines(aligned), "FAIL host.c: crashed, entered with ESP at 8 mod 16\n     mend: mend c; and this\n");
    const std::string long_one = CheckLines(Seen(Rows[0], Outcome::Fail, std::string(300, 'x') + " y z"));
    EXPECT_LE(Widest(long_one), ReportColumns);
    EXPECT_TRUE(long_one.ends_with("\n     mend: mend a\n")) << long_one;
}

// A reason that names its own cause gets the mend for it, not the row's.
TEST(CheckReport, AReasonThatNamesItsCauseGetsTheMendThatFits)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"entry 17 SendTelegram's message at 0x00530000 is InputLine's reply, taken back at entry 12 IsOnline",
         "copy the reply before the next host call"},
        {"it read byte 1 of the 6 bytes of InputLine's reply, taken back at entry 12", "copy the reply before"},
        {"Create(0) removed 8 bytes of arguments, not 804 (in table.every_channel)", "no const or var before Host"},
        {"IsCalled returned 255 with an instance for every channel", "a one-byte result: 0 or 1"},
        {"entry 17 SendTelegram's message is the Handle of the user record entry 13 GetUserData wrote, a counted "
         "string of 4 bytes, read as a C text past its count",
         "a counted string: copy its count bytes, then end"},
        {"Name's text at 0x0071f6b0 lies in the caller's stack", "never the address of a local array"},
        {"Name's text is empty: a host shows nothing for it", "constructor never runs without the C runtime"},
        {"Name's text ends inside a double-byte character", "step over both bytes"},
    };
    for (const auto& [reason, mend] : cases) {
        EXPECT_NE(MendOf(Seen(Rows[0], Outcome::Fail, reason)).find(mend), std::string::npos) << reason;
    }
    // Any other reason keeps the row's mend.
    EXPECT_EQ(MendOf(Seen(Rows[0], Outcome::Fail, "Create(0) removed 0 bytes of arguments, not 804")), "mend a");
}

// One fault, one lead: the check whose rule names the cause, else the first
// to meet it; each other check of the fault behind it, in order.
TEST(Faults, ChecksThatMetOneFaultAreOneGroup)
{
    const std::vector<FaultSeen> seen{
        {true, "crash at a.dll+0x10", false, false},            // 0
        {false, "", false, false},                              // 1: held
        {true, "breach conv.create: removed 8", false, false},  // 2
        {true, "crash at a.dll+0x10", false, false},            // 3
        {true, "", false, false},                               // 4: its own
        {true, "breach conv.create: removed 8", false, false},  // 5
        {true, "", false, false},                               // 6: its own
        {true, "breach conv.create: removed 8", true, false},   // 7: the rule broken
        {true, "hang in Setup", true, true},                    // 8: a WARN naming the cause
        {true, "hang in Setup", false, false},                  // 9: a FAIL leads it
    };
    const std::vector<Fault> faults = GroupFaults(seen);
    ASSERT_EQ(faults.size(), 5U);
    EXPECT_EQ(faults[0].Lead, 0U);
    EXPECT_EQ(faults[0].Others, std::vector<std::size_t>{3});
    EXPECT_EQ(faults[1].Lead, 7U);
    EXPECT_EQ(faults[1].First, 2U);
    EXPECT_EQ(faults[1].Others, (std::vector<std::size_t>{2, 5}));
    EXPECT_EQ(faults[2].Lead, 4U);
    EXPECT_TRUE(faults[2].Others.empty());
    EXPECT_EQ(faults[3].Lead, 6U);
    EXPECT_EQ(faults[4].Lead, 9U);
    EXPECT_EQ(faults[4].First, 8U);
    EXPECT_TRUE(GroupFaults(std::vector<FaultSeen>{{false, "x", false, false}}).empty());
}

// A fault's key comes from what each check's process met, field by field:
// the same exit in the same export is one fault, whichever rule's own check
// met it; a cause named outweighs how the process ended.
TEST(Faults, TheKeyIsMadeOfWhatTheProcessMetNotOfItsReason)
{
    struct Case {
        FaultClues Clues;  // cause, convention, its cause, ended, rule, rule in
        const char* Key;
    };
    const std::vector<Case> cases{
        {{"", "", "", "", "", ""}, ""},
        {{"", "", "", "exit 7 in Call", "", ""}, "exit 7 in Call"},
        {{"", "", "", "exit 7 in Call", "host.contexts_of_the_channel", "Call"}, "exit 7 in Call"},
        {{"copy the reply", "", "", "crash 0xc0000005 at a.dll+0x10", "", ""}, "cause copy the reply"},
        {{"", "conv.create_removes_804_bytes", "", "crash 0xc0000005 at a.dll+0x10", "", ""},
         "breach conv.create_removes_804_bytes"},
        {{"", "conv.create_removes_804_bytes", "take the record by value", "crash 0xc0000005 at a.dll+0x10", "", ""},
         "cause take the record by value"},
        // A convention breach in a process that ended as agreed is that check's own.
        {{"", "conv.ebx_kept", "", "", "host.nobody_online", "Call"}, "breach host.nobody_online in Call"},
        {{"", "", "", "", "host.nobody_online", "Create"}, "breach host.nobody_online in Create"},
        {{"", "", "", "", "conv.ebx_kept", ""}, "breach conv.ebx_kept"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FaultKey(c.Clues), c.Key) << c.Key;
    }
    // Eight checks, five of them rules' own, whose processes one exit ended:
    // one fault, led by the first.
    const std::vector<std::string> rules{"", "", "host.a", "host.b", "host.c", "host.d", "host.e", ""};
    std::vector<FaultSeen> seen(rules.size());
    std::transform(rules.begin(), rules.end(), seen.begin(), [](const std::string& rule) {
        return FaultSeen{true, FaultKey({"", "", "", "exit 7 in Call", rule, "Call"}), false, false};
    });
    const std::vector<Fault> faults = GroupFaults(seen);
    ASSERT_EQ(faults.size(), 1U);
    EXPECT_EQ(faults[0].Lead, 0U);
    EXPECT_EQ(faults[0].Others, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6, 7}));
}

TEST(Faults, TheOthersAreNamedInOneLineWithinTheColumns)
{
    EXPECT_EQ(AlsoBrokeLine(std::vector<std::string>{}), "");
    EXPECT_EQ(AlsoBrokeLine(std::vector<std::string>{"host.a"}), "     also broke: 1 check (host.a)\n");
    std::vector<std::string> many;
    many.reserve(40);
    for (int k = 0; k < 40; ++k) {
        many.push_back("host.check_number_" + std::to_string(k));
    }
    const std::string line = AlsoBrokeLine(many);
    EXPECT_TRUE(line.starts_with("     also broke: 40 checks (host.check_number_0 ")) << line;
    EXPECT_LE(Widest(line), ReportColumns);
    EXPECT_NE(line.find("more)"), std::string::npos) << line;
}

TEST(CheckReport, OneNoteNamesEveryCheckNotRunForOneCause)
{
    const std::vector<Reported> every{Seen(Rows[2], Outcome::NotRun), Seen(Rows[3], Outcome::NotRun),
                                      Seen(Rows[4], Outcome::NotRun), Seen(Rows[5], Outcome::NotRun)};
    EXPECT_EQ(GroupNote(every, "the plug-in exports no Call or Name", Rows),
              "NOTE not run, as the plug-in exports no Call or Name: 4 checks (host.*, conv.*)\n");
    const std::vector<Reported> some{Seen(Rows[2], Outcome::NotRun), Seen(Rows[4], Outcome::NotRun),
                                     Seen(Rows[5], Outcome::NotRun)};
    EXPECT_EQ(GroupNote(some, "the plug-in exports no Name", Rows),
              "NOTE not run, as the plug-in exports no Name: 3 checks (host.c, conv.*)\n");
}

TEST(CheckReport, TheLastLineNamesWhatBrokeAndCountsTheRest)
{
    struct Case {
        std::vector<Reported> Checks;
        std::size_t NotChosen;
        bool Strict;
        const char* Line;
        int Status;
    };
    const std::vector<Case> cases{
        {{Seen(Rows[0], Outcome::Pass), Seen(Rows[1], Outcome::Pass)}, 0, false, "H.dll: all 2 checks held (2.1 s)",
         ChecksHeld},
        {{Seen(Rows[0], Outcome::Pass)}, 5, false, "H.dll: the 1 check held; 5 not chosen (2.1 s)", ChecksHeld},
        {{Seen(Rows[0], Outcome::Fail), Seen(Rows[1], Outcome::Note), Seen(Rows[3], Outcome::Warn),
          Seen(Rows[4], Outcome::NotApplicable)},
         0, false, "H.dll: 1 of 4 checks broke (file.a); 1 warning, 2 notes (2.1 s)", ChecksBroke},
        // With --strict a WARN breaks, and is named.
        {{Seen(Rows[0], Outcome::Pass), Seen(Rows[3], Outcome::Warn)}, 0, true,
         "H.dll: 1 of 2 checks broke (host.d); 1 of them a WARN, under --strict (2.1 s)", ChecksBroke},
        {{Seen(Rows[0], Outcome::Pass), Seen(Rows[3], Outcome::Warn)}, 0, false,
         "H.dll: all 2 checks held; 1 warning (2.1 s)", ChecksHeld},
        {{Seen(Rows[0], Outcome::Fail), Seen(Rows[1], Outcome::Fail), Seen(Rows[2], Outcome::Fail),
          Seen(Rows[3], Outcome::Fail), Seen(Rows[4], Outcome::Fail), Seen(Rows[5], Outcome::Skipped)},
         0, false, "H.dll: 5 of 6 checks broke (file.a, file.b, host.c and 2 more); 1 skipped (2.1 s)", ChecksBroke},
        {{Seen(Rows[0], Outcome::Pass), Seen(Rows[2], Outcome::NotRun), Seen(Rows[3], Outcome::Skipped)}, 3, false,
         "H.dll: none of 3 checks broke; 1 skipped, 1 not run, 3 not chosen (2.1 s)", ChecksNotRun},
        {{Seen(Rows[0], Outcome::Pass), Seen(Rows[3], Outcome::Skipped)}, 0, false,
         "H.dll: none of 2 checks broke; 1 skipped (2.1 s)", ChecksHeld},
    };
    for (const Case& c : cases) {
        const Tally tally = Count(c.Checks, c.NotChosen, c.Strict);
        EXPECT_EQ(LastLine("H.dll", tally, 2080), c.Line);
        EXPECT_EQ(ExitStatus(tally), c.Status) << c.Line;
    }
    EXPECT_TRUE(LastLine("H.dll", Count({}, 0, false), 49).ends_with(" (0.0 s)"));
    EXPECT_TRUE(LastLine("H.dll", Count({}, 0, false), 50).ends_with(" (0.1 s)"));
}

// Grouped, the last line counts the faults and names the checks that lead
// them; every check that broke still counts, and the status is the same.
TEST(CheckReport, TheLastLineCountsFaultsAndTheChecksTheyBroke)
{
    const std::vector<Reported> checks{Seen(Rows[0], Outcome::Fail), Seen(Rows[1], Outcome::Pass),
                                       Seen(Rows[2], Outcome::Fail), Seen(Rows[3], Outcome::Warn),
                                       Seen(Rows[4], Outcome::Fail)};
    const std::vector<Fault> faults{{4, {0, 2}, 0}, {3, {}, 3}};
    Tally tally = Count(checks, 0, false);
    CountFaults(tally, checks, faults, false);
    EXPECT_EQ(LastLine("H.dll", tally, 2080), "H.dll: 3 of 5 checks broke, 1 fault (conv.e); 1 warning (2.1 s)");
    EXPECT_EQ(ExitStatus(tally), ChecksBroke);
    tally = Count(checks, 0, true);
    CountFaults(tally, checks, faults, true);
    EXPECT_EQ(LastLine("H.dll", tally, 2080),
              "H.dll: 4 of 5 checks broke, 2 faults (conv.e, host.d); 1 of them a WARN, under --strict (2.1 s)");
}

TEST(CheckReport, TheListGivesEachCheckWhatItsBreachGivesAndItsRule)
{
    EXPECT_EQ(ListText(std::span(Rows).first(4)),
              "FAIL file.a: rule a\nNOTE file.b: fact b\nFAIL host.c: rule c\nWARN host.d: hazard d\n");
}

TEST(FileChecks, EachImportIsJudgedAgainstTheOldestWindowsThatHasIt)
{
    PeFacts facts;
    facts.Imports = {{"KERNEL32.dll", {"GetTickCount64", "CreateFileW", "CloseHandle", "OpenThread", "NoSuchFunction", "#12"}},
                     {"VERSION.dll", {"VerQueryValueA"}},
                     {"msvcrt.dll", {"malloc"}},
                     {"hello\x1b.dll", {}}};
    EXPECT_EQ(ImportsInOldWindows(facts).Reason,
              "Windows 95, 98, ME or NT 4.0 lack GetTickCount64 (first in Windows Vista), CreateFileW (first in "
              "Windows NT 4.0), msvcrt.dll (first in Windows 98); documented only from Windows 2000 on, so not known "
              "before: 1 (VerQueryValueA); documented only from Windows XP on, so not known before: 1 (OpenThread); "
              "in Windows 95 and later, by Microsoft's Win32 reference and MSDN Library of the 1990s (each page and "
              "its words in the JSON report): 1 (CloseHandle); not known at all: 4 (NoSuchFunction #12 malloc "
              "hello^[.dll)");
    EXPECT_EQ(ImportsInOldWindows(facts).Kind, Outcome::Note);
    EXPECT_EQ(ImportsInOldWindows(PeFacts{}).Kind, Outcome::Pass);
    // Quobrell's imports: all in Windows 95, by the texts of the 1990s.
    PeFacts quobrell;
    quobrell.Imports = {{"KERNEL32.dll", {"GetProcessHeap", "HeapAlloc", "HeapFree"}}, {"USER32.dll", {"MessageBoxA"}}};
    EXPECT_EQ(ImportsInOldWindows(quobrell).Reason,
              "in Windows 95 and later, by Microsoft's Win32 reference and MSDN Library of the 1990s (each page and "
              "its words in the JSON report): 4 (GetProcessHeap HeapAlloc HeapFree MessageBoxA)");
}

TEST(FileChecks, TheImportsAreCutToTwoLines)
{
    PeFacts facts;
    facts.Imports.push_back({"KERNEL32.dll", {}});
    for (int k = 0; k < 300; ++k) {
        facts.Imports.back().Functions.push_back("Function" + std::to_string(k));
    }
    facts.Imports.push_back({"USER32.dll", {"MessageBoxA"}});
    const std::string reason = Imports(facts).Reason;
    EXPECT_LE(Columns(reason), 2 * ReportColumns);
    EXPECT_TRUE(reason.starts_with("KERNEL32.dll: Function0 Function1 ")) << reason;
    EXPECT_NE(reason.find(" more); USER32.dll: MessageBoxA"), std::string::npos) << reason;
    EXPECT_EQ(Imports(PeFacts{}).Reason, "none");
}

}  // namespace
}  // namespace simhost::check::testing
