// How the simulator writes the texts and numbers that cross the boundary.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace simhost {

// Code page 932 bytes as lower-case hex pairs: "82 b1 41".
[[nodiscard]] std::string HexBytes(std::string_view bytes);

// A 32-bit value as 0x and eight hex digits.
[[nodiscard]] std::string HexWord(std::uint32_t value);
[[nodiscard]] std::string HexAddress(const void* address);

// A text for the trace: quoted UTF-8 with line ends and other control
// characters escaped, then its code page 932 bytes:
// "CH:7\r\n" [43 48 3a 37 0d 0a]
[[nodiscard]] std::string TraceText(std::string_view cp932);

// "1 telegram", "5 telegrams".
[[nodiscard]] std::string Count(std::size_t count, std::string_view noun);

}  // namespace simhost
