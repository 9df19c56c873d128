#include "numbers.h"

namespace simhost {

namespace {
constexpr std::string_view Digits = "0123456789abcdef";
}  // namespace

std::string HexBytes(std::string_view bytes)
{
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (!out.empty()) {
            out += ' ';
        }
        out += Digits[b >> 4U];
        out += Digits[b & 0x0FU];
    }
    return out;
}

std::string HexWord(std::uint32_t value)
{
    std::string text = "0x";
    for (int shift = 28; shift >= 0; shift -= 4) {
        text += Digits[(value >> static_cast<unsigned>(shift)) & 0x0FU];
    }
    return text;
}

std::string Count(std::size_t count, std::string_view noun)
{
    return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

}  // namespace simhost
