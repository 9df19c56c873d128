#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "simhost/check/file/windows_versions.h"

namespace simhost::check::testing {
namespace {

TEST(WindowsVersions, TheProgramsTableIsWholeWithOneLineEach)
{
    const Result<WindowsTable> table = ParseWindowsTable(WindowsVersionsText);
    ASSERT_TRUE(table.Ok()) << table.Problem();
    EXPECT_EQ(KnownWindows().Rows.size(), table.Value().Rows.size());
    std::set<std::pair<std::string, std::string>> seen;
    for (const WindowsTable::Row& row : table.Value().Rows) {
        EXPECT_TRUE(seen.emplace(row.Dll, row.Function).second) << row.Dll << " " << row.Function << " twice";
    }
}

// Every line read anywhere but today's pages quotes the words it rests on,
// so that a reader can find them again on the page.
TEST(WindowsVersions, EveryOlderSourceQuotesItsWords)
{
    for (const WindowsTable::Row& row : KnownWindows().Rows) {
        if (!row.Since.Source.starts_with("https://learn.microsoft.com/")) {
            EXPECT_TRUE(row.Since.Words.starts_with("\"") && row.Since.Words.ends_with("\""))
                << row.Dll << " " << row.Function << ": " << row.Since.Source;
        }
    }
}

// What the program's table answers for what runtimes import.
TEST(WindowsVersions, AnswersFromTheProgramsTable)
{
    struct Case {
        const char* Dll;
        const char* Function;  // "" for the DLL itself
        std::optional<Windows> First;
        bool Floor;
    };
    const std::vector<Case> cases{
        {"msvcrt.dll", "", Windows::Win98, false},  // not on Windows 95
        {"MSVCRT.DLL", "", Windows::Win98, false},
        {"KERNEL32.dll", "GetTickCount64", Windows::Vista, false},
        // Today's pages stop at 2000 or XP; the MSDN Library of 1998 goes on.
        {"kernel32.dll", "CloseHandle", Windows::Win95, false},
        {"KERNEL32.dll", "EnterCriticalSection", Windows::Win95, false},
        {"KERNEL32.dll", "TryEnterCriticalSection", Windows::Nt4, false},  // "Windows: Unsupported"
        {"KERNEL32.dll", "IsDebuggerPresent", Windows::Win98, false},       // 98 and NT 4.0 on
        {"KERNEL32.dll", "CreateFileW", Windows::Nt4, false},               // its Unicode form: NT only
        {"KERNEL32.dll", "CreateFileA", std::nullopt, false},               // no line
        {"KERNEL32.dll", "GetCommandLineW", Windows::Win95, false},          // Unicode on 95 too
        {"KERNEL32.dll", "AssignProcessToJobObject", Windows::Win2000, false},
        {"KERNEL32.dll", "OpenThread", Windows::Xp, true},  // no older text found
        {"version.dll", "VerQueryValueA", Windows::Win2000, true},
        {"WS2_32.dll", "select", Windows::Win95, true},  // "Windows: Yes", no version named
        {"WS2_32.dll", "getsockname", std::nullopt, false},  // its 1998 page names Windows NT alone
        // What Quobrell imports, and the simulator's server: back to 95 by
        // Microsoft's reference of the 1990s.
        {"KERNEL32.dll", "GetProcessHeap", Windows::Win95, false},
        {"KERNEL32.dll", "HeapAlloc", Windows::Win95, false},
        {"KERNEL32.dll", "HeapFree", Windows::Win95, false},
        {"USER32.dll", "MessageBoxA", Windows::Win95, false},
        {"USER32.dll", "wsprintfA", Windows::Win95, false},
        {"KERNEL32.dll", "SetCurrentDirectoryA", Windows::Win95, false},
        {"KERNEL32.dll", "CreateThread", Windows::Win95, false},
        {"KERNEL32.dll", "WaitForSingleObject", Windows::Win95, false},
        {"WS2_32.dll", "htons", Windows::Win2000, true},
        {"oleaut32.dll", "SysFreeString", std::nullopt, false},  // its page gives no minimum
        {"KERNEL32.dll", "closehandle", std::nullopt, false},  // names of functions keep their case
        {"KERNEL32.dll", "#12", std::nullopt, false},
        {"KERNEL32.dll", "NoSuchFunction", std::nullopt, false},
        {"libgcc_s_dw2-1.dll", "", std::nullopt, false},
        {"msvcrt.dll", "GetTickCount64", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Dll) + " " + c.Function);
        const std::optional<WindowsSince> since = std::string_view(c.Function).empty()
                                                      ? FirstWindowsOfDll(KnownWindows(), c.Dll)
                                                      : FirstWindowsOf(KnownWindows(), c.Dll, c.Function);
        ASSERT_EQ(since.has_value(), c.First.has_value());
        if (since) {
            EXPECT_EQ(since->First, *c.First);
            EXPECT_EQ(since->Floor, c.Floor);
            EXPECT_TRUE(since->Source.starts_with("https://") || since->Source.starts_with("http://"));
            // A text of the 1990s is quoted where it is cited.
            if (since->First < Windows::Win2000 || !since->Floor) {
                EXPECT_TRUE(since->Words.starts_with("\"") || since->Source.starts_with("https://learn.microsoft.com/"))
                    << since->Source;
            }
        }
    }
}

TEST(WindowsVersions, ParsesLinesAndRefusesBrokenOnes)
{
    const std::string text = "# a comment\n"
                             "\n"
                             "dll | api-ms-win-crt-* | Windows 10 | https://example.com/ucrt\n"
                             "function | Kernel32.dll | OpenThread | Windows XP (the page's floor) | https://a\n"
                             "function | kernel32.dll | Sleep | Windows NT 4.0 | https://b\n"
                             "function | kernel32.dll | Beep | Windows 95 | http://c \"Win95 Yes\"";
    const Result<WindowsTable> table = ParseWindowsTable(text);
    ASSERT_TRUE(table.Ok()) << table.Problem();
    ASSERT_EQ(table.Value().Rows.size(), 4U);
    const std::optional<WindowsSince> crt = FirstWindowsOfDll(table.Value(), "API-MS-WIN-CRT-RUNTIME-L1-1-0.dll");
    ASSERT_TRUE(crt.has_value());
    EXPECT_EQ(crt->First, Windows::Win10);
    EXPECT_FALSE(FirstWindowsOfDll(table.Value(), "api-ms-win-core-synch-l1-2-0.dll").has_value());
    const std::optional<WindowsSince> open = FirstWindowsOf(table.Value(), "KERNEL32.DLL", "OpenThread");
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->First, Windows::Xp);
    EXPECT_TRUE(open->Floor);
    EXPECT_EQ(open->Source, "https://a");
    EXPECT_TRUE(open->Words.empty());
    const std::optional<WindowsSince> sleep = FirstWindowsOf(table.Value(), "kernel32.dll", "Sleep");
    ASSERT_TRUE(sleep.has_value());
    EXPECT_EQ(sleep->First, Windows::Nt4);
    EXPECT_FALSE(sleep->Floor);
    // An archived copy's address, and the words read there apart.
    const std::optional<WindowsSince> beep = FirstWindowsOf(table.Value(), "kernel32.dll", "Beep");
    ASSERT_TRUE(beep.has_value());
    EXPECT_EQ(beep->Source, "http://c");
    EXPECT_EQ(beep->Words, "\"Win95 Yes\"");
    // A function's line says nothing of its DLL.
    EXPECT_FALSE(FirstWindowsOfDll(table.Value(), "kernel32.dll").has_value());

    const std::vector<std::pair<std::string, std::string>> broken{
        {"dll | a.dll | Windows 95", "line 1: neither"},
        {"function | a.dll | F | Windows 95 | https://x | more", "line 1: neither"},
        {"# fine\nimport | a.dll | F | Windows 95 | https://x", "line 2: neither"},
        {"dll | a.dll | Windows 3.1 | https://x", "line 1: its first Windows is none of those known"},
        {"dll | a.dll | Windows XP (a floor) | https://x", "line 1: its first Windows is none of those known"},
        {"dll | a.dll | Windows 95 | ftp://x", "line 1: its source is not a web address"},
        {"dll | a.dll | Windows 95 | see the manual", "line 1: its source is not a web address"},
    };
    for (const auto& [line, problem] : broken) {
        SCOPED_TRACE(line);
        const Result<WindowsTable> parsed = ParseWindowsTable(line);
        ASSERT_FALSE(parsed.Ok());
        EXPECT_TRUE(parsed.Problem().starts_with(problem)) << parsed.Problem();
    }
}

TEST(WindowsVersions, NamesEveryVersion)
{
    const std::vector<std::pair<Windows, const char*>> names{
        {Windows::Win95, "Windows 95"},  {Windows::Win98, "Windows 98"},   {Windows::WinMe, "Windows ME"},
        {Windows::Nt4, "Windows NT 4.0"}, {Windows::Win2000, "Windows 2000"}, {Windows::Xp, "Windows XP"},
        {Windows::XpSp2, "Windows XP SP2"}, {Windows::Vista, "Windows Vista"}, {Windows::Win7, "Windows 7"},
        {Windows::Win8, "Windows 8"},    {Windows::Win81, "Windows 8.1"},  {Windows::Win10, "Windows 10"},
    };
    for (const auto& [windows, name] : names) {
        EXPECT_EQ(WindowsName(windows), name);
    }
}

TEST(WindowsVersions, ThreadLocalStorageNoteSaysWhoCannotAndHowToAvoid)
{
    const std::string note = ThreadLocalStorageNote();
    for (const char* part : {"Windows 95 cannot load such a DLL through LoadLibrary",
                             "every later Windows before Vista loads it without setting up its thread-local data",
                             "threadvar", "TlsAlloc"}) {
        EXPECT_NE(note.find(part), std::string::npos) << part;
    }
}

}  // namespace
}  // namespace simhost::check::testing
