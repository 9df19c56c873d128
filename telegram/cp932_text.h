// Texts in code page 932, kept in fixed buffers. A cut never keeps the lead
// byte of a double-byte character without its trail byte: that would garble
// the character and the one after it on the user's screen.
#pragma once

#include <cstddef>
#include <string_view>

namespace quobrell {

[[nodiscard]] constexpr bool IsLeadByte(char byte) noexcept
{
    const auto b = static_cast<unsigned char>(byte);
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The length of the longest prefix of at most `limit` bytes that ends on a
// character boundary; a text that fits is kept whole. Boundaries are found by
// scanning from the start, as a trail byte may look like a lead byte.
[[nodiscard]] constexpr std::size_t CutLength(std::string_view text, std::size_t limit) noexcept
{
    if (text.size() <= limit) {
        return text.size();
    }
    std::size_t kept = 0;
    while (kept < limit) {
        const std::size_t width = IsLeadByte(text[kept]) ? 2 : 1;
        if (kept + width > limit) {
            break;
        }
        kept += width;
    }
    return kept;
}

// A C text of at most Capacity bytes; what does not fit is cut as above.
template <std::size_t Capacity>
class TCText {
public:
    TCText() noexcept = default;
    explicit TCText(std::string_view text) noexcept { Append(text); }

    void Append(std::string_view text) noexcept
    {
        const std::size_t kept = CutLength(text, Capacity - Length);
        for (std::size_t i = 0; i < kept; ++i) {
            Bytes[Length + i] = text[i];
        }
        Length += kept;
        Bytes[Length] = '\0';
    }

    [[nodiscard]] const char* CStr() const noexcept { return Bytes; }
    [[nodiscard]] std::string_view View() const noexcept { return {Bytes, Length}; }

private:
    std::size_t Length = 0;
    char Bytes[Capacity + 1] = {};
};

}  // namespace quobrell
