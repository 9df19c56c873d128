// How the simulator writes the texts and numbers that cross the boundary.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "numbers.h"

namespace simhost {

// HexWord and the others of numbers.h, and an address as a HexWord.
[[nodiscard]] std::string HexAddress(const void* address);

// A text for the trace: quoted UTF-8 with line ends and other control
// characters escaped, then its code page 932 bytes:
// "CH:7\r\n" [43 48 3a 37 0d 0a]
[[nodiscard]] std::string TraceText(std::string_view cp932);

}  // namespace simhost
