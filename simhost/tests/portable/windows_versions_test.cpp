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
        {"kernel32.dll", "CloseHandle", Windows::Win2000, true},
        {"KERNEL32.dll", "EnterCriticalSection", Windows::Xp, true},
        {"KERNEL32.dll", "TryEnterCriticalSection", Windows::Xp, true},
        {"user32.dll", "MessageBoxA", Windows::Win2000, true},
        {"KERNEL32.dll", "OpenThread", Windows::Xp, true},
        {"KERNEL32.dll", "IsDebuggerPresent", Windows::Nt4, true},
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
            EXPECT_TRUE(since->Source.starts_with("https://"));
        }
    }
}

TEST(WindowsVersions, ParsesLinesAndRefusesBrokenOnes)
{
    const std::string text = "# a comment\n"
                             "\n"
                             "dll | api-ms-win-crt-* | Windows 10 | https://example.com/ucrt\n"
                             "function | Kernel32.dll | OpenThread | Windows XP (the page's floor) | https://a\n"
                             "function | kernel32.dll | Sleep | Windows NT 4.0 | https://b";
    const Result<WindowsTable> table = ParseWindowsTable(text);
    ASSERT_TRUE(table.Ok()) << table.Problem();
    ASSERT_EQ(table.Value().Rows.size(), 3U);
    const std::optional<WindowsSince> crt = FirstWindowsOfDll(table.Value(), "API-MS-WIN-CRT-RUNTIME-L1-1-0.dll");
    ASSERT_TRUE(crt.has_value());
    EXPECT_EQ(crt->First, Windows::Win10);
    EXPECT_FALSE(FirstWindowsOfDll(table.Value(), "api-ms-win-core-synch-l1-2-0.dll").has_value());
    const std::optional<WindowsSince> open = FirstWindowsOf(table.Value(), "KERNEL32.DLL", "OpenThread");
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->First, Windows::Xp);
    EXPECT_TRUE(open->Floor);
    EXPECT_EQ(open->Source, "https://a");
    const std::optional<WindowsSince> sleep = FirstWindowsOf(table.Value(), "kernel32.dll", "Sleep");
    ASSERT_TRUE(sleep.has_value());
    EXPECT_EQ(sleep->First, Windows::Nt4);
    EXPECT_FALSE(sleep->Floor);
    // A function's line says nothing of its DLL.
    EXPECT_FALSE(FirstWindowsOfDll(table.Value(), "kernel32.dll").has_value());

    const std::vector<std::pair<std::string, std::string>> broken{
        {"dll | a.dll | Windows 95", "line 1: neither"},
        {"function | a.dll | F | Windows 95 | https://x | more", "line 1: neither"},
        {"# fine\nimport | a.dll | F | Windows 95 | https://x", "line 2: neither"},
        {"dll | a.dll | Windows 3.1 | https://x", "line 1: its first Windows is none of those known"},
        {"dll | a.dll | Windows XP (a floor) | https://x", "line 1: its first Windows is none of those known"},
        {"dll | a.dll | Windows 95 | http://x", "line 1: its source is not an https address"},
        {"dll | a.dll | Windows 95 | see the manual", "line 1: its source is not an https address"},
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
