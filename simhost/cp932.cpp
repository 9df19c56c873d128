#include "cp932.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <utility>

#include "messages.h"

namespace simhost {

bool IsLeadByte(unsigned char byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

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

bool IsTrailByte(unsigned char byte)
{
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

bool IsHighSurrogate(wchar_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(wchar_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

char32_t CodePoint(std::wstring_view units)
{
    if (units.size() == 2) {
        return 0x10000 + ((static_cast<char32_t>(units[0]) - 0xD800) << 10) +
               (static_cast<char32_t>(units[1]) - 0xDC00);
    }
    return units[0];
}

// Each half of a surrogate pair with its other half.
bool IsWellFormed(std::wstring_view utf16)
{
    for (std::size_t at = 0; at < utf16.size(); ++at) {
        if (IsHighSurrogate(utf16[at]) && at + 1 < utf16.size() && IsLowSurrogate(utf16[at + 1])) {
            ++at;
        } else if (IsHighSurrogate(utf16[at]) || IsLowSurrogate(utf16[at])) {
            return false;
        }
    }
    return true;
}

// UTF-8, UTF-7, GB18030, the ISO 2022 family and the symbol code page take
// no flags, or none before Windows 2000 SP4; every other code page takes
// MB_ERR_INVALID_CHARS, which refuses bytes that stand for no character
// even where they would read back (a lone 0xA0 in code page 932).
bool TakesStrictDecoding(UINT codePage)
{
    constexpr UINT symbol = 42;
    constexpr UINT utf7 = 65000;
    constexpr UINT gb18030 = 54936;
    return codePage != CP_UTF8 && codePage != utf7 && codePage != gb18030 && codePage != symbol &&
           !(codePage >= 50220 && codePage <= 50229) && !(codePage >= 57002 && codePage <= 57011);
}

// The arguments every Windows version takes: no default character, and for
// encoding no flags (UTF-8 refuses any, and the strict one came with Vista).
std::wstring Decode(UINT codePage, std::string_view bytes)
{
    if (bytes.empty()) {
        return {};
    }
    const DWORD flags = TakesStrictDecoding(codePage) ? MB_ERR_INVALID_CHARS : 0;
    const int length = MultiByteToWideChar(codePage, flags, bytes.data(), Size(bytes), nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, flags, bytes.data(), Size(bytes), out.data(), length);
    return out;
}

std::string Encode(UINT codePage, std::wstring_view utf16)
{
    if (utf16.empty()) {
        return {};
    }
    const int length = WideCharToMultiByte(codePage, 0, utf16.data(), Size(utf16), nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return {};
    }
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, utf16.data(), Size(utf16), out.data(), length, nullptr, nullptr);
    return out;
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

// Characters that JIS X 0208 has but other tables (EUC-JP, ISO-2022-JP, a
// Mac's or a web page's) give as other code points than code page 932's:
// the one a Japanese Windows has for each.
struct LookAlike {
    char32_t Given;
    // cppcheck-suppress unusedStructMember ; read through find_if's result
    char32_t Cp932;
};
constexpr std::array<LookAlike, 7> LookAlikes = {{
    {0x301C, 0xFF5E},  // 〜 wave dash: ～
    {0x2016, 0x2225},  // ‖ double vertical line: ∥
    {0x2212, 0xFF0D},  // − minus sign: －
    {0x2014, 0x2015},  // — em dash: ―
    {0x00A2, 0xFFE0},  // ¢: ￠
    {0x00A3, 0xFFE1},  // £: ￡
    {0x00AC, 0xFFE2},  // ¬: ￢
}};

std::string NotInCp932(char32_t character)
{
    const auto* const pair = std::find_if(LookAlikes.begin(), LookAlikes.end(),
                                          [character](const LookAlike& l) { return l.Given == character; });
    if (pair != LookAlikes.end()) {
        return Say(Text::HoldsLookAlike, {NameCharacter(character), NameCharacter(pair->Cp932)});
    }
    return Say(Text::HoldsNotCp932, {NameCharacter(character)});
}

}  // namespace

bool IsControl(char32_t character)
{
    return character < 0x20 || (character >= 0x7F && character < 0xA0);
}

// Windows before Vista drops a broken UTF-8 sequence without a word and
// takes a lone surrogate, so both directions are checked here: by the
// pairs, and by the way back.
std::wstring Utf8ToUtf16(std::string_view utf8, bool& valid)
{
    std::wstring out = Decode(CP_UTF8, utf8);
    valid = IsWellFormed(out) && Encode(CP_UTF8, out) == utf8;
    if (!valid) {
        out.clear();
    }
    return out;
}

std::string Utf16ToUtf8(std::wstring_view utf16, bool& valid)
{
    valid = IsWellFormed(utf16);
    return valid ? Encode(CP_UTF8, utf16) : std::string();
}

std::optional<std::string> ToCodePage(std::wstring_view utf16, unsigned codePage)
{
    if (utf16.empty() || !IsWellFormed(utf16)) {
        return std::nullopt;
    }
    // A look-alike or the default character does not read back as what it
    // stands for.
    std::string out = Encode(codePage, utf16);
    if (out.empty() || Decode(codePage, out) != utf16) {
        return std::nullopt;
    }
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
        return Result<std::string>::Failure(Say(Text::NotUtf8));
    }
    std::string out;
    for (std::size_t at = 0; at < units.size();) {
        const std::size_t width = IsHighSurrogate(units[at]) && at + 1 < units.size() ? 2 : 1;
        const std::wstring_view character = std::wstring_view(units).substr(at, width);
        if (character[0] == L'\0') {
            return Result<std::string>::Failure(Say(Text::HoldsNul));
        }
        // Code page 932 holds them, but shown on this simulator's screen
        // they would move the cursor or start a terminal's escape sequence.
        if (IsControl(CodePoint(character))) {
            return Result<std::string>::Failure(Say(Text::HoldsControl, {NameCharacter(CodePoint(character))}));
        }
        const std::optional<std::string> bytes = ToCodePage(character, Cp932);
        if (!bytes.has_value()) {
            return Result<std::string>::Failure(NotInCp932(CodePoint(character)));
        }
        out += *bytes;
        at += width;
    }
    return out;
}

namespace {

// A lead byte without a proper trail byte is a character on its own, and a
// broken one; the byte after it starts afresh.
std::size_t Cp932Width(std::string_view cp932, std::size_t at)
{
    const bool pair = IsLeadByte(static_cast<unsigned char>(cp932[at])) && at + 1 < cp932.size() &&
                      IsTrailByte(static_cast<unsigned char>(cp932[at + 1]));
    return pair ? 2 : 1;
}

// Bytes that stand for no character do not come back the same.
std::optional<std::string> Cp932Character(std::string_view character)
{
    const std::wstring units = Decode(Cp932, character);
    bool valid = !units.empty() && Encode(Cp932, units) == character;
    std::string shown = valid ? Utf16ToUtf8(units, valid) : std::string();
    return valid ? std::optional<std::string>(std::move(shown)) : std::nullopt;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932)
{
    std::string out;
    for (std::size_t at = 0; at < cp932.size();) {
        const std::size_t width = Cp932Width(cp932, at);
        out += Cp932Character(cp932.substr(at, width)).value_or(std::string(ReplacementCharacter));
        at += width;
    }
    return out;
}

bool IsCp932(std::string_view bytes)
{
    return bytes.empty() || MultiByteToWideChar(Cp932, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                                                nullptr, 0) != 0;
}

std::optional<std::size_t> FirstBrokenCp932Byte(std::string_view cp932)
{
    for (std::size_t at = 0; at < cp932.size();) {
        const std::size_t width = Cp932Width(cp932, at);
        if (!Cp932Character(cp932.substr(at, width)).has_value()) {
            return at;
        }
        at += width;
    }
    return std::nullopt;
}

std::string QuotedText(std::string_view utf8)
{
    constexpr std::size_t shown = 40;
    std::string out = "\"";
    std::size_t characters = 0;
    for (std::size_t at = 0; at < utf8.size(); ++at) {
        const auto byte = static_cast<unsigned char>(utf8[at]);
        const bool starts = (byte & 0xC0U) != 0x80U;
        characters += starts ? 1 : 0;
        if (characters > shown) {
            continue;
        }
        if (byte < 0x20 || byte == 0x7F) {
            out += '^';
            out += static_cast<char>(byte ^ 0x40U);
        } else if (byte == 0xC2 && at + 1 < utf8.size() && static_cast<unsigned char>(utf8[at + 1]) < 0xA0) {
            out += "^U+00" + std::string(1, "0123456789ABCDEF"[static_cast<unsigned char>(utf8[at + 1]) >> 4U]) +
                   std::string(1, "0123456789ABCDEF"[static_cast<unsigned char>(utf8[at + 1]) & 0x0FU]);
            ++at;
        } else {
            out += static_cast<char>(byte);
        }
    }
    if (characters <= shown) {
        return out + "\"";
    }
    return out + "…\" (" + std::to_string(characters) + " characters)";
}

}  // namespace simhost
