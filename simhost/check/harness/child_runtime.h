// The runtime of a check's own process (simhost --check-one): what it tells
// the checker, the message boxes it catches instead of showing, and the
// crash filter that says where the plug-in crashed. The layer above hands
// it the one check to run (RunInOwnProcess); it knows no table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "simhost/check/harness/protocol.h"
#include "simhost/check/words/outcome.h"

namespace simhost::check {

// Writes one message to the checker at once, so that a crash or an exit
// right after loses nothing. Uses no heap; safe from any thread.
void ToChecker(Message kind, std::string_view text);
// The check's own verdict, as its Result message.
void SayVerdict(const Verdict& verdict);

class Session;

// A check run in a process of its own, as the table above hands it down.
struct ChildCheck {
    std::string_view Name;
    Verdict (*Run)(Session& session) = nullptr;  // null: no such check
};

// Runs the check under this runtime; says its verdict on the report
// channel ("HANDLE:MARK") or on standard output.
[[nodiscard]] int RunInOwnProcess(const ChildCheck& check, const std::string& path,
                                  const std::optional<std::string>& report);

// The first stack alignment of a check's calls comes from its name.
[[nodiscard]] std::uint32_t NameRotation(std::string_view name);

// Every host entry calls this: a sign of life for the checker's time limit,
// and a bound on the host calls within one export call.
void HostCalled();

// More host calls within one export call than any command needs.
inline constexpr unsigned HostCallLimit = 100000;

}  // namespace simhost::check
