// The one reader of a Windows file's header fields: plain C++, so that
// whatever reads a file's bytes builds for Linux too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace simhost {

// A little-endian field of `width` bytes (at most 4) at `at`, as every field
// of a Windows file's headers; bytes past the end count as zero.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
[[nodiscard]] std::uint32_t LittleEndianField(std::string_view bytes, std::uint64_t at, std::size_t width);

}  // namespace simhost
