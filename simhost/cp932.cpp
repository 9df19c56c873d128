#include "cp932.h"

#include <windows.h>

#include <array>

namespace simhost {

namespace {

constexpr UINT Cp932 = 932;
constexpr std::string_view ReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

int Size(std::string_view text)
{
    return static_cast<int>(text.size());
}

int Size(std::wstring_view text)
{
    return static_cast<int>(text.size());
}

bool IsLeadByte(unsigned char byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool IsTrailByte(unsigned char byte)
{
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

bool IsHighSurrogate(wchar_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

char32_t CodePoint(std::wstring_view units)
{
    if (units.size() == 2) {
        return 0x10000 + ((static_cast<char32_t>(units[0]) - 0xD800) << 10) +
               (static_cast<char32_t>(units[1]) - 0xDC00);
    }
    return units[0];
}

// The code page 932 form of one character, when it has an exact one: the
// bytes must not be the default character and must read back as the same
// character (Wine, for one, writes U+F8F0 as a byte that does not read back).
bool EncodeExactly(std::wstring_view character, std::string& out)
{
    std::array<char, 8> bytes{};
    BOOL usedDefault = FALSE;
    const int written = WideCharToMultiByte(Cp932, WC_NO_BEST_FIT_CHARS, character.data(), Size(character),
                                            bytes.data(), static_cast<int>(bytes.size()), nullptr, &usedDefault);
    if (written <= 0 || usedDefault != FALSE) {
        return false;
    }
    std::array<wchar_t, 4> back{};
    const int read = MultiByteToWideChar(Cp932, MB_ERR_INVALID_CHARS, bytes.data(), written,
                                         back.data(), static_cast<int>(back.size()));
    if (std::wstring_view(back.data(), static_cast<std::size_t>(read > 0 ? read : 0)) != character) {
        return false;
    }
    out.append(bytes.data(), static_cast<std::size_t>(written));
    return true;
}

// What a control character is called: the C0 set's abbreviations, with a
// word for those people meet; the C1 set has no names most people know.
std::string ControlName(char32_t character)
{
    constexpr std::array<std::string_view, 32> c0 = {
        "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS, backspace", "HT, tab",
        "LF, line feed", "VT", "FF", "CR, carriage return", "SO", "SI", "DLE", "DC1", "DC2", "DC3", "DC4",
        "NAK", "SYN", "ETB", "CAN", "EM", "SUB", "ESC, escape", "FS", "GS", "RS", "US"};
    if (character < c0.size()) {
        return std::string(c0.at(character));
    }
    return character == 0x7F ? "DEL, delete" : "";
}

}  // namespace

bool IsControl(char32_t character)
{
    return character < 0x20 || (character >= 0x7F && character < 0xA0);
}

std::wstring Utf8ToUtf16(std::string_view utf8, bool& valid)
{
    valid = true;
    if (utf8.empty()) {
        return {};
    }
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), Size(utf8), nullptr, 0);
    if (length <= 0) {
        valid = false;
        return {};
    }
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), Size(utf8), out.data(), length);
    return out;
}

std::string Utf16ToUtf8(std::wstring_view utf16, bool& valid)
{
    valid = true;
    if (utf16.empty()) {
        return {};
    }
    const int length =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), Size(utf16), nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        valid = false;
        return {};
    }
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), Size(utf16), out.data(), length, nullptr,
                        nullptr);
    return out;
}

std::string NameCharacter(char32_t character)
{
    constexpr std::string_view digits = "0123456789ABCDEF";
    std::string number;
    for (char32_t rest = character; rest != 0 || number.size() < 4; rest >>= 4U) {
        number.insert(number.begin(), digits[rest & 0x0FU]);
    }
    number.insert(0, "U+");
    if (IsControl(character)) {
        const std::string name = ControlName(character);
        return name.empty() ? number : number + " (" + name + ")";
    }
    std::wstring units;
    if (character >= 0x10000) {
        units += static_cast<wchar_t>(0xD800 + ((character - 0x10000) >> 10));
        units += static_cast<wchar_t>(0xDC00 + ((character - 0x10000) & 0x3FF));
    } else {
        units += static_cast<wchar_t>(character);
    }
    bool valid = false;
    const std::string shown = Utf16ToUtf8(units, valid);
    return valid ? shown + " (" + number + ")" : number;
}

Result<std::string> ToCp932(std::string_view utf8)
{
    bool valid = false;
    const std::wstring units = Utf8ToUtf16(utf8, valid);
    if (!valid) {
        return Result<std::string>::Failure("is not valid UTF-8");
    }
    std::string out;
    for (std::size_t at = 0; at < units.size();) {
        const std::size_t width = IsHighSurrogate(units[at]) && at + 1 < units.size() ? 2 : 1;
        const std::wstring_view character = std::wstring_view(units).substr(at, width);
        if (character[0] == L'\0') {
            return Result<std::string>::Failure("holds a NUL character, which would end the text");
        }
        // Code page 932 holds them, but shown on this simulator's screen
        // they would move the cursor or start a terminal's escape sequence.
        if (IsControl(CodePoint(character))) {
            return Result<std::string>::Failure("holds the control character " +
                                                NameCharacter(CodePoint(character)) +
                                                ", which would break this display");
        }
        if (!EncodeExactly(character, out)) {
            return Result<std::string>::Failure("holds " + NameCharacter(CodePoint(character)) +
                                                ", which code page 932 cannot hold");
        }
        at += width;
    }
    return out;
}

std::string Cp932ToUtf8(std::string_view cp932)
{
    std::string out;
    for (std::size_t at = 0; at < cp932.size();) {
        const auto lead = static_cast<unsigned char>(cp932[at]);
        // A lead byte without a proper trail byte is a character on its own,
        // and a broken one; the byte after it starts afresh.
        const bool pair = IsLeadByte(lead) && at + 1 < cp932.size() &&
                          IsTrailByte(static_cast<unsigned char>(cp932[at + 1]));
        const std::size_t width = pair ? 2 : 1;
        std::array<wchar_t, 4> units{};
        const std::string_view character = cp932.substr(at, width);
        const int read = MultiByteToWideChar(Cp932, MB_ERR_INVALID_CHARS, character.data(), Size(character),
                                             units.data(), static_cast<int>(units.size()));
        bool valid = read > 0;
        const std::string shown =
            valid ? Utf16ToUtf8(std::wstring_view(units.data(), static_cast<std::size_t>(read)), valid) : std::string();
        out += valid ? shown : std::string(ReplacementCharacter);
        at += width;
    }
    return out;
}

}  // namespace simhost
