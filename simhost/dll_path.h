// The plug-in's path as the host hands it to LoadLibraryA: made full before
// anything is read, so that the file whose facts are read is the file every
// check's process loads, and refused by name where the host could not load
// it at all: a character outside the ANSI code page, or MAX_PATH or more.
#pragma once

#include <string>

#include "result.h"

namespace simhost {

// `given` in UTF-8, relative to the current folder or full; the full path
// in UTF-8, or why the host could not load a plug-in by it.
[[nodiscard]] Result<std::string> HostLoadablePath(const std::string& given);

}  // namespace simhost
