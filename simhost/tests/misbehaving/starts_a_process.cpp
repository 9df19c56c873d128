// Starts the program it runs in again, on itself, where it waits for
// ever: a process the checker never started.
#include <string>

#include "simhost/tests/misbehaving/plugin.h"

namespace misbehaving {
namespace {

void ZV_STDCALL Setup()
{
    static bool once = false;
    if (once) {
        return;
    }
    once = true;
    if (GetEnvironmentVariableW(L"MISBEHAVING_STARTED", nullptr, 0) != 0) {
        for (;;) {
            Sleep(1000);
        }
    }
    SetEnvironmentVariableW(L"MISBEHAVING_STARTED", L"1");
    std::array<wchar_t, MAX_PATH + 1> program{};
    std::array<wchar_t, MAX_PATH + 1> self{};
    GetModuleFileNameW(nullptr, program.data(), MAX_PATH);
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&Setup), &module);
    GetModuleFileNameW(module, self.data(), MAX_PATH);
    std::wstring line = L"\"" + std::wstring(program.data()) + L"\" --check-one fixed.setup_returns --dll \"" +
                        std::wstring(self.data()) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &startup,
                       &started) != FALSE) {
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
    }
}

}  // namespace

extern "C" const Misbehaviour Case{.setup = &Setup};

}  // namespace misbehaving
