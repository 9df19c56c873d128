// The files a user names on the command line: read with the reasons a
// person can act on, and a plug-in told apart from what only looks like one.
#pragma once

#include <windows.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "little_endian.h"
#include "result.h"

namespace simhost {

struct FileStart {
    std::string Bytes;       // the first bytes, up to the limit asked for
    std::uint64_t Size = 0;  // of the whole file
};

// A path in UTF-8. A missing file and a folder are said in plain words,
// other failures in the system's.
[[nodiscard]] Result<FileStart> ReadFileStart(const std::string& path,
                                              std::size_t limit = std::numeric_limits<std::size_t>::max());

// Why a file that starts with these bytes cannot be a 32-bit Windows DLL,
// or nothing when it may be one; only the loader can tell the rest.
[[nodiscard]] std::optional<std::string> WhyNotA32BitDll(std::string_view start, std::uint64_t size);

// As many first bytes as WhyNotA32BitDll looks at.
inline constexpr std::size_t DllHeadersRead = 4096;

// The system's text for an error code, on one line; a text meant to have
// a name filled in is left out.
[[nodiscard]] std::string SystemMessage(DWORD error);

}  // namespace simhost
