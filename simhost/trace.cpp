#include "trace.h"

#include <array>
#include <cstdio>

#include "cp932.h"

namespace simhost {

std::string HexBytes(std::string_view bytes)
{
    constexpr std::string_view digits = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (!out.empty()) {
            out += ' ';
        }
        out += digits[b >> 4U];
        out += digits[b & 0x0FU];
    }
    return out;
}

std::string HexWord(std::uint32_t value)
{
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "0x%08x", static_cast<unsigned>(value));
    return text.data();
}

std::string TraceText(std::string_view cp932)
{
    std::string shown = "\"";
    for (const char c : Cp932ToUtf8(cp932)) {
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
        case '\r': shown += "\\r"; break;
        case '\n': shown += "\\n"; break;
        case '\t': shown += "\\t"; break;
        case '"': shown += "\\\""; break;
        case '\\': shown += "\\\\"; break;
        default:
            if (b < 0x20 || b == 0x7F) {
                shown += "\\x" + HexBytes(std::string_view(&c, 1));
            } else {
                shown += c;
            }
        }
    }
    return shown + "\" [" + HexBytes(cp932) + "]";
}

std::string Count(std::size_t count, std::string_view noun)
{
    return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

}  // namespace simhost
