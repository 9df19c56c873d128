#include "little_endian.h"

namespace simhost {

// Where, then how wide: the order of every offset table of the headers.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
std::uint32_t LittleEndianField(std::string_view bytes, std::uint64_t at, std::size_t width)
{
    std::uint32_t value = 0;
    for (std::size_t k = width; k-- > 0;) {
        const std::uint64_t place = at + k;
        const auto byte = place < bytes.size() ? static_cast<unsigned char>(bytes[static_cast<std::size_t>(place)]) : 0U;
        value = (value << 8U) | byte;
    }
    return value;
}

}  // namespace simhost
