// What a check's own process told the checker, read once: its messages
// decoded, a crash said with its exception's name and place, and the
// verdict its run comes to (a crash, an exit, a hang or a forged line is
// never a PASS), with what it saw for the convention and host-entry checks.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "simhost/check/harness/session.h"
#include "simhost/check/words/outcome.h"

namespace simhost::check {

// " (access violation)" for an exception code the checker names, else "".
[[nodiscard]] std::string ExceptionName(std::uint32_t code);
// A call of the plug-in's that has neither returned nor called the host
// in the time allowed: "hung: Call(0) had neither ... after 10 s".
[[nodiscard]] std::string HungWords(std::string_view doing, DWORD quietMs);


// How a check's process ended when the plug-in, not the checker, ended
// it: what the checks that met the same fault share.
struct ProcessEnd {
    enum class How { Agreed, Crashed, Exited, Hung, Flooded, Tampered };
    How Way = How::Agreed;
    std::uint32_t Status = 0;  // Exited: its exit status
    std::string CrashedAt;     // Crashed: the exception and where, a module and offset, else the address
    std::string Export;        // the export whose call it ended in; empty: none ran
};

// The end as a key: "exit 7 in Call", "crash 0xc0000005 at a.dll+0x10";
// empty for an agreed end.
[[nodiscard]] std::string EndKey(const ProcessEnd& end);

struct Gathered {
    Verdict Seen;
    std::vector<std::pair<std::string, std::string>> Conventions;  // check, reason
    std::map<std::string, std::string> Breaches;                   // the rule's check, reason
    std::map<std::string, std::string> BreachedIn;                 // the rule's check, the export of its first breach
    std::string_view MendToo;
    std::optional<std::uint32_t> NotLoaded;  // LoadLibraryA's error, when Windows refused the file
    bool Returned = false;                   // an export call returned
    ProcessEnd End;
    std::vector<std::string> Cover;          // the COVER texts: what its stepped calls reached
    std::optional<RealignedCall> CrashedCall;  // the export call that crashed, at its alignment
};

// By the place of a crash in an export call: whether that call returned
// when made again at another stack alignment. Found once per place.
using AlignmentReruns = std::map<std::string, bool, std::less<>>;

// Runs the named check in a process of its own, with more `options` on its
// command line, and reads what it said; the first problem of putting
// processes in a job object, into `jobProblem`. `plan` says which of its
// calls it steps (empty: none).
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
[[nodiscard]] Gathered RunInItsProcess(const std::string& name, const std::string& path, DWORD quietMs,
                                       const std::wstring& options, std::string& jobProblem, const std::string& plan);

// A crash in an export call run again with that call at the other stack
// alignments, once per crash place (`reruns`): the alignment hint only
// when it then returned.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
void HintByRerun(Gathered& gathered, const std::string& name, const std::string& path, DWORD quietMs,
                 const std::wstring& options, AlignmentReruns& reruns);

}  // namespace simhost::check
