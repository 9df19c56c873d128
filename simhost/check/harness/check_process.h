// A check's own process as the checker runs it: started suspended inside a
// job object, so that nothing it starts outlives the checker; its report
// read on a channel of its own, marked afresh for the run; its ordinary
// output drained and kept only in its first bytes; ended when it is quiet
// too long or floods its report.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "simhost/check/harness/protocol.h"

namespace simhost::check {

struct ChildRun {
    enum class End {
        Exited,      // by itself
        Quiet,       // said nothing for the time allowed, and was ended
        Flooded,     // its report passed the bound, and it was ended
        Tampered,    // a line on its report channel is none of the checker's
        NotStarted,  // see Problem
    };
    End How = End::NotStarted;
    std::vector<Decoded> Messages;
    DWORD ExitStatus = 0;
    bool AgreedExit = false;      // it ended with the status made for this run
    std::string Output;           // the first bytes of its standard output and error
    std::uint64_t OutputBytes = 0;
    std::string Problem;          // why it did not start; the foreign line's first bytes
    std::string JobProblem;       // why it is in no job object of its own, if it is not
};

// The quiet time allowed is in milliseconds; 0 allows any. Every message
// counts as a sign of life: a call starting, a host entry called.
// `options`: more of the command line, each with its leading space; `plan`
// says which of its calls it steps (empty: none).
[[nodiscard]] ChildRun RunCheckProcess(std::string_view check, const std::string& path, DWORD quietMs,
                                       const std::wstring& options, const std::string& plan = {});

// The most check processes that may run at once, each from a thread of its
// own: the handles made for one are inherited by no other.
inline constexpr std::uint32_t MostAtOnce = 16;

// The most a check's report may take.
inline constexpr std::size_t ReportLimit = 1U << 20U;
// How much of its ordinary output is kept, to be shown.
inline constexpr std::size_t OutputKept = 48;

}  // namespace simhost::check
