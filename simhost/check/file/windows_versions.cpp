#include "simhost/check/file/windows_versions.h"

#include <algorithm>
#include <array>
#include <utility>

namespace simhost::check {

namespace {

constexpr std::array<std::pair<std::string_view, Windows>, 12> Names{{
    {"Windows 95", Windows::Win95},
    {"Windows 98", Windows::Win98},
    {"Windows ME", Windows::WinMe},
    {"Windows NT 4.0", Windows::Nt4},
    {"Windows 2000", Windows::Win2000},
    {"Windows XP", Windows::Xp},
    {"Windows XP SP2", Windows::XpSp2},
    {"Windows Vista", Windows::Vista},
    {"Windows 7", Windows::Win7},
    {"Windows 8", Windows::Win8},
    {"Windows 8.1", Windows::Win81},
    {"Windows 10", Windows::Win10},
}};

constexpr std::string_view FloorMark = " (the page's floor)";
constexpr std::string_view Separator = " | ";

std::string Lower(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return lower;
}

std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t at = line.find(Separator);
        fields.push_back(line.substr(0, at));
        if (at == std::string_view::npos) {
            return fields;
        }
        line.remove_prefix(at + Separator.size());
    }
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
std::optional<WindowsSince> Since(std::string_view text, std::string_view source)
{
    WindowsSince since;
    since.Source = source;
    if (text.ends_with(FloorMark)) {
        since.Floor = true;
        text.remove_suffix(FloorMark.size());
    }
    const auto* const found =
        std::find_if(Names.begin(), Names.end(), [&](const auto& name) { return name.first == text; });
    if (found == Names.end()) {
        return std::nullopt;
    }
    since.First = found->second;
    return since;
}

bool Matches(const std::string& pattern, const std::string& dll)
{
    return pattern.ends_with('*') ? dll.starts_with(std::string_view(pattern).substr(0, pattern.size() - 1))
                                  : dll == pattern;
}

}  // namespace

std::string_view WindowsName(Windows windows)
{
    const auto* const found =
        std::find_if(Names.begin(), Names.end(), [&](const auto& name) { return name.second == windows; });
    return found != Names.end() ? found->first : std::string_view("Windows");
}

Result<WindowsTable> ParseWindowsTable(std::string_view text)
{
    WindowsTable table;
    for (std::size_t number = 1; !text.empty(); ++number) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const std::vector<std::string_view> fields = Fields(line);
        const bool dll = fields.front() == "dll" && fields.size() == 4;
        const bool function = fields.front() == "function" && fields.size() == 5;
        const auto wrong = [&](const char* why) {
            return Result<WindowsTable>::Failure("line " + std::to_string(number) + ": " + why);
        };
        if (!dll && !function) {
            return wrong("neither \"dll | DLL | first Windows | source\" nor "
                         "\"function | DLL | function | first Windows | source\"");
        }
        const std::string_view source = fields.back();
        if (!source.starts_with("https://")) {
            return wrong("its source is not an https address");
        }
        const std::optional<WindowsSince> since = Since(fields[fields.size() - 2], source);
        if (!since) {
            return wrong("its first Windows is none of those known");
        }
        table.Rows.push_back({Lower(fields[1]), function ? std::string(fields[2]) : std::string(), *since});
    }
    return table;
}

namespace {

// The row of `dll` and `function` (empty: the DLL's own row).
std::optional<WindowsSince> RowOf(const WindowsTable& table, std::string_view dll, std::string_view function)  // NOLINT(bugprone-easily-swappable-parameters)
{
    const std::string lower = Lower(dll);
    const auto row = std::find_if(table.Rows.begin(), table.Rows.end(), [&](const WindowsTable::Row& r) {
        return r.Function == function && Matches(r.Dll, lower);
    });
    return row != table.Rows.end() ? std::optional<WindowsSince>(row->Since) : std::nullopt;
}

}  // namespace

std::optional<WindowsSince> FirstWindowsOfDll(const WindowsTable& table, std::string_view dll)
{
    return RowOf(table, dll, {});
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
std::optional<WindowsSince> FirstWindowsOf(const WindowsTable& table, std::string_view dll, std::string_view function)
{
    return function.empty() ? std::nullopt : RowOf(table, dll, function);
}

const WindowsTable& KnownWindows()
{
    // The text is tested whole; were it ever broken, nothing is known.
    static const WindowsTable table = [] {
        Result<WindowsTable> parsed = ParseWindowsTable(WindowsVersionsText);
        return parsed.Ok() ? std::move(parsed.Value()) : WindowsTable{};
    }();
    return table;
}

// Microsoft's article 118816 ("PRB: Calling LoadLibrary() to Load a DLL
// That Has Static TLS", https://support.microsoft.com/en-us/kb/118816): on
// Windows 95 LoadLibrary fails with ERROR_DLL_INIT_FAILED; Windows 98, NT
// and 2000 load it, and a use of its thread-local data is undefined (an
// access violation on 2000). The C++ documentation's "Rules and
// limitations" (https://learn.microsoft.com/en-us/cpp/parallel/thread-local-storage-tls)
// puts the end of it at Vista. Both give TlsAlloc as the way round.
std::string ThreadLocalStorageNote()
{
    return "it has a thread-local-storage directory: Windows 95 cannot load such a DLL through LoadLibrary, as the "
           "host loads it, and every later Windows before Vista loads it without setting up its thread-local data, "
           "so that a thread-local variable's first use may crash; use none (C's __thread or thread_local, Pascal's "
           "threadvar) and keep per-thread data with TlsAlloc; MinGW's C runtime adds the directory by itself, "
           "which only linking without its start files leaves out";
}

}  // namespace simhost::check
