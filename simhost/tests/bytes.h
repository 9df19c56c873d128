// Expected code page 932 bytes, written as hex in the tests.
#pragma once

#include <string>
#include <string_view>

namespace simhost::testing {

// "82b1 41" -> the bytes 82 b1 41; spaces are ignored.
inline std::string Bytes(std::string_view hex)
{
    std::string out;
    int high = -1;
    for (const char c : hex) {
        if (c == ' ') {
            continue;
        }
        const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        if (high < 0) {
            high = digit;
        } else {
            out += static_cast<char>(high * 16 + digit);
            high = -1;
        }
    }
    return out;
}

}  // namespace simhost::testing
