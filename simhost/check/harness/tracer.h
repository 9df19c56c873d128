// Single-stepping of the plug-in's own code in the export calls chosen for
// it, to learn what its runs reach: the trap flag set from a one-shot
// breakpoint at the export's entry, each instruction of the code section
// recorded, a call that leaves the image run at full speed up to a one-shot
// breakpoint at its return address. Through a vectored handler, which is
// Windows XP on: looked up at run time, and where it is missing nothing is
// stepped and the report says so. Crashes reach the crash filter as ever.
// A call runs at full speed from its first x87 instruction on: under Wine a
// trap after one loses the x87 exception it leaves pending.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "simhost/check/file/coverage_map.h"
#include "simhost/check/words/exports.h"

namespace simhost::check {

// Which exports' calls this process steps (a bit each, the entry point's
// after the eight), and how many calls at most: the first call of each
// export chosen, its call numbered From (counted from 0; 0: none) when the
// checker steers there because earlier processes' first calls reached
// nothing new, and each next one while the one before reached code new to
// the process.
struct StepPlan {
    std::uint32_t Calls = 0;
    std::uint32_t Exports = 0;  // a bit per entry stepped, as SteppedEntries
    std::array<std::uint32_t, SteppedEntries> From{};
};

// "24.ff" or "24.ff.0,3,0,0,0,0,0,0,0" as the checker hands it on; false
// when it is not that.
[[nodiscard]] bool ReadStepPlan(std::string_view text, StepPlan& plan);

// After the plug-in is loaded; says COVER lines for what it finds, unless
// its attach was stepped and they were said then.
void StartTracer(HMODULE module, std::uint32_t preferredBase, const StepPlan& plan);

// While it lives, the plug-in at `path` being loaded has its entry point's
// attach call stepped, where the loader tells of a DLL mapped before that
// call (LdrRegisterDllNotification, Windows Vista on, looked up at run time).
class AttachTrace {
public:
    AttachTrace(const std::wstring& path, std::uint32_t preferredBase, const StepPlan& plan);
    ~AttachTrace();
    AttachTrace(const AttachTrace&) = delete;
    AttachTrace& operator=(const AttachTrace&) = delete;
    AttachTrace(AttachTrace&&) = delete;
    AttachTrace& operator=(AttachTrace&&) = delete;

private:
    void* cookie_ = nullptr;
};
// Around one export call: whether it is stepped.
[[nodiscard]] bool TraceCall(Export which, const void* entry);
// Around FreeLibrary: whether the entry point's call is stepped. The end of
// that call finds the image gone, and its breakpoints with it.
[[nodiscard]] bool TraceEntryPoint();
void EndTraceCall();
// Every range reached, said, at the end of a check that did not crash.
void SayCoverage();

// The code byte at `address` as the plug-in has it, under a breakpoint
// the tracer may have planted there.
[[nodiscard]] unsigned char CodeByte(const unsigned char* address);

}  // namespace simhost::check
