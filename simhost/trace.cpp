#include "trace.h"

#include "cp932.h"

namespace simhost {

std::string HexAddress(const void* address)
{
    return HexWord(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address)));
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

}  // namespace simhost
