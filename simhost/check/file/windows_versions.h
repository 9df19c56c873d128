// Which Windows first has a DLL or a function that plug-ins import, as
// Microsoft documents it: the table is windows_versions.txt (one line per
// DLL or function, each with its source), carried in the program. What no
// line gives is not known, never guessed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simhost/result.h"

namespace simhost::check {

// In the order a sysop meets them; NT 4.0 stands after ME, so a line that
// names it as a real first (not a floor) says Windows 95, 98 and ME lack it.
enum class Windows : std::uint8_t { Win95, Win98, WinMe, Nt4, Win2000, Xp, XpSp2, Vista, Win7, Win8, Win81, Win10 };

struct WindowsSince {
    Windows First = Windows::Win95;
    // The documentation names no older Windows, though older ones may have
    // it (its pages were cut at that version): for those it is not known.
    bool Floor = false;
    std::string_view Source;
};

// "Windows 95", "Windows NT 4.0", "Windows XP SP2", …
[[nodiscard]] std::string_view WindowsName(Windows windows);

// A table's text, parsed; the problem names the first line that is wrong.
// Each row's Source points into the text.
struct WindowsTable {
    struct Row {
        std::string Dll;       // lower case; a final '*' matches any rest
        std::string Function;  // empty for the DLL's own line
        WindowsSince Since;
    };
    std::vector<Row> Rows;
};
[[nodiscard]] Result<WindowsTable> ParseWindowsTable(std::string_view text);

// The answers of `table`; DLL names compare without case, function names
// with it. A function imported by ordinal ("#12") is not known.
[[nodiscard]] std::optional<WindowsSince> FirstWindowsOfDll(const WindowsTable& table, std::string_view dll);
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
[[nodiscard]] std::optional<WindowsSince> FirstWindowsOf(const WindowsTable& table, std::string_view dll,
                                                         std::string_view function);

// The text of windows_versions.txt as the build carries it, and that text
// parsed.
extern const std::string_view WindowsVersionsText;
[[nodiscard]] const WindowsTable& KnownWindows();

// What the checker says of a DLL with a thread-local-storage directory:
// which Windows cannot load it (95; Microsoft says 98 loads it), which load
// it without its thread-local data (every other one before Vista), and how
// to do without.
[[nodiscard]] std::string ThreadLocalStorageNote();

}  // namespace simhost::check
