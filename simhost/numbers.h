// How a number or bytes read in the simulator's lines, the checker's and
// the run mode's alike: a room below both, with nothing of either. Plain C++.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace simhost {

// Code page 932 bytes as lower-case hex pairs: "82 b1 41".
[[nodiscard]] std::string HexBytes(std::string_view bytes);

// A 32-bit value as 0x and eight hex digits.
[[nodiscard]] std::string HexWord(std::uint32_t value);

// "1 telegram", "5 telegrams".
[[nodiscard]] std::string Count(std::size_t count, std::string_view noun);

}  // namespace simhost
