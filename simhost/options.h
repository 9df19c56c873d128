// The simulator's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/checks.h"
#include "messages.h"
#include "result.h"

namespace simhost {

struct Options {
    bool Help = false;
    bool Version = false;
    bool Trace = false;
    std::optional<std::int32_t> Channel;   // the invoking user's channel
    std::optional<std::string> Message;    // UTF-8, as given
    std::optional<std::string> BoardFile;  // UTF-8 path
    std::optional<std::string> DllPath;    // UTF-8 path
    bool Check = false;                    // check the plug-in against the host's rules
    bool List = false;                     // with Check: list every check instead
    check::CheckSettings Checker;          // with Check
    std::optional<std::string> CheckOne;   // one check, in a process of the checker's
    std::optional<std::string> Report;     // that process's report channel, "HANDLE:MARK"
    // The board on a port that telnet clients use at once.
    std::optional<std::uint16_t> Serve;    // the port; 0: any free one
    std::vector<std::string> DllPaths;     // every --dll, in order: --serve offers them all
    std::optional<std::string> Listen;     // the address, as given
    std::optional<std::string> Charset;    // the default charset, as given
    std::optional<std::uint32_t> InputTimeout;  // seconds InputLine waits for its user
    std::optional<std::uint32_t> Idle;     // seconds a login may sit idle
    std::optional<Language> Lang;          // the language of the simulator's own lines
};

// The arguments after the program's name, in UTF-8, read by the table in
// simhost/options.tsv. Each option taking a value accepts it as the next
// argument or after "=".
[[nodiscard]] Result<Options> ParseOptions(const std::vector<std::string>& arguments);

// Each row of the table without its use here, and each use without its row.
[[nodiscard]] std::vector<std::string> OptionsWithoutUse();

// The options and the board format, for a program run by that name.
[[nodiscard]] std::string HelpText(std::string_view program);

// Exit statuses.
inline constexpr int RunCompleted = 0;
inline constexpr int RunFailed = 1;    // the plug-in misbehaved, or could not be loaded or run
inline constexpr int NothingRan = 2;   // a bad option, board or message: the plug-in was not run
inline constexpr int CannotServe = 3;  // --serve: the address and port cannot be listened on

}  // namespace simhost
