// The runtime of a check's own process (simhost --check-one): what it tells
// the checker, the message boxes it catches instead of showing, and the
// crash filter that says where the plug-in crashed. RunOneCheck (checks.h)
// runs one row of the table under it.
#pragma once

#include <string_view>

#include "protocol.h"

namespace simhost::check {

// Writes one message to the checker at once, so that a crash or an exit
// right after loses nothing. Uses no heap; safe from any thread.
void Say(Message kind, std::string_view text);

// Every host entry calls this: a sign of life for the checker's time limit,
// and a bound on the host calls within one export call.
void HostCalled();

// More host calls within one export call than any command needs.
inline constexpr unsigned HostCallLimit = 100000;

}  // namespace simhost::check
