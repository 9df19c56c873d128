#include "simhost/check/harness/plugin_threads.h"

#include <tlhelp32.h>

#include <array>

#include "simhost/cp932.h"
#include "simhost/trace.h"

namespace simhost::check {

namespace {

// NtQueryInformationThread, found by name: ntdll.dll has had it since NT
// 3.1, and its class 9 gives the start address a thread was created with.
using QueryThread = LONG(WINAPI*)(HANDLE thread, int infoClass, void* info, ULONG length, ULONG* returned);
constexpr int ThreadQuerySetWin32StartAddress = 9;

QueryThread ThreadQuery()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll == nullptr ? nullptr
                            : reinterpret_cast<QueryThread>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryInformationThread")));
}

// Where the thread of that id started, if it still runs.
std::optional<std::uintptr_t> RunningStart(QueryThread query, DWORD id)
{
    HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, id);
    if (thread == nullptr) {
        return std::nullopt;
    }
    std::uintptr_t start = 0;
    DWORD exit = 0;
    const bool running = GetExitCodeThread(thread, &exit) != FALSE && exit == STILL_ACTIVE &&
                         query(thread, ThreadQuerySetWin32StartAddress, &start, sizeof start, nullptr) == 0;
    CloseHandle(thread);
    return running ? std::optional<std::uintptr_t>(start) : std::nullopt;
}

std::string ModuleName(HMODULE module)
{
    std::array<wchar_t, MAX_PATH + 1> path{};  // the last stays the NUL that XP may leave out
    GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size() - 1));
    std::wstring_view name(path.data());
    const std::size_t slash = name.find_last_of(L"\\/");
    name.remove_prefix(slash == std::wstring_view::npos ? 0 : slash + 1);
    bool valid = false;
    return Utf16ToUtf8(name, valid);
}

}  // namespace

std::optional<std::string> RunningThreadOf(HMODULE module)
{
    const QueryThread query = ThreadQuery();
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (query == nullptr || snapshot == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    const auto base = reinterpret_cast<std::uintptr_t>(module);
    std::optional<std::uintptr_t> first;
    std::size_t more = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL found = Thread32First(snapshot, &entry); found != FALSE; found = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != GetCurrentProcessId() || entry.th32ThreadID == GetCurrentThreadId()) {
            continue;
        }
        const std::optional<std::uintptr_t> start = RunningStart(query, entry.th32ThreadID);
        MEMORY_BASIC_INFORMATION region{};
        if (!start.has_value() ||
            VirtualQuery(reinterpret_cast<const void*>(*start), &region, sizeof region) == 0 ||  // NOLINT(performance-no-int-to-ptr)
            reinterpret_cast<std::uintptr_t>(region.AllocationBase) != base) {
            continue;
        }
        if (first.has_value()) {
            ++more;
        } else {
            first = start;
        }
    }
    CloseHandle(snapshot);
    if (!first.has_value()) {
        return std::nullopt;
    }
    return "started at " + ModuleName(module) + "+" + HexWord(static_cast<std::uint32_t>(*first - base)) +
           (more > 0 ? " (and " + std::to_string(more) + " more)" : "");
}

}  // namespace simhost::check
