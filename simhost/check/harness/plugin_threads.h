// The plug-in's own threads in a check's process: told by their start
// address inside its module, never by being new, since the loader of newer
// Windows starts threads of its own.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace simhost::check {

// The first thread of this process, other than the caller's, that started
// in the module and is still running: "started at X.dll+0x00001234", with
// how many more; nothing when there is none, or Windows cannot tell.
[[nodiscard]] std::optional<std::string> RunningThreadOf(HMODULE module);

}  // namespace simhost::check
