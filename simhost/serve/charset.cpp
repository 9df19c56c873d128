#include "charset.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "simhost/messages.h"

namespace simhost::serve {

namespace {

std::string Lower(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

bool Contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// The ranges of wide and of zero-width characters a terminal draws so:
// CJK, Hangul, full-width forms, the emoji blocks; combining marks and
// the zero-width characters.
constexpr std::array<std::pair<char32_t, char32_t>, 12> WideRanges{{
    {0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xA000, 0xA4CF},
    {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE30, 0xFE4F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x1F300, 0x3FFFD}}};
constexpr std::array<std::pair<char32_t, char32_t>, 4> ZeroWidthRanges{
    {{0x0300, 0x036F}, {0x200B, 0x200F}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}}};

template <std::size_t N>
bool InRanges(const std::array<std::pair<char32_t, char32_t>, N>& ranges, char32_t c)
{
    return std::any_of(ranges.begin(), ranges.end(), [c](const auto& r) { return c >= r.first && c <= r.second; });
}

constexpr unsigned char Escape = 0x1B;

}  // namespace

std::string CharsetName(Charset charset)
{
    return charset == Charset::Utf8 ? std::string("UTF-8") : Say(Text::ServeShiftJis);
}

std::optional<Charset> ParseCharset(std::string_view name)
{
    const std::string lower = Lower(name);
    if (lower == "utf-8" || lower == "utf8") {
        return Charset::Utf8;
    }
    if (lower == "cp932" || lower == "shift_jis" || lower == "sjis") {
        return Charset::Cp932;
    }
    return std::nullopt;
}

std::optional<Charset> CharsetFromTerminalType(std::string_view type)
{
    const std::string lower = Lower(type);
    if (Contains(lower, "utf-8") || Contains(lower, "utf8")) {
        return Charset::Utf8;
    }
    if (Contains(lower, "sjis") || Contains(lower, "shift_jis") || Contains(lower, "cp932")) {
        return Charset::Cp932;
    }
    return std::nullopt;
}

std::string_view ProbeBytes()
{
    return "\r\xE2\x80\x8B\x1B[6n";
}

std::string_view ProbeCleanup()
{
    return "\r\x1B[K";
}

std::optional<Charset> ProbeReader::Feed(unsigned char byte)
{
    const bool digit = byte >= '0' && byte <= '9';
    switch (state_) {
    case State::Idle: break;
    case State::Escape:
        state_ = byte == '[' ? State::Row : State::Idle;
        number_ = 0;
        return std::nullopt;
    case State::Row:
        if (digit) {
            return std::nullopt;
        }
        state_ = byte == ';' ? State::Column : State::Idle;
        return std::nullopt;
    case State::Column:
        if (digit) {
            constexpr unsigned ten = 10;
            number_ = std::min(Limit, number_ * ten + static_cast<unsigned>(byte - '0'));
            return std::nullopt;
        }
        state_ = State::Idle;
        if (byte == 'R') {
            return number_ <= 1 ? Charset::Utf8 : Charset::Cp932;
        }
        break;
    }
    if (byte == Escape) {
        state_ = State::Escape;
    }
    return std::nullopt;
}

std::size_t CharacterLength(Charset charset, unsigned char first)
{
    if (first < 0x80) {
        return 1;
    }
    if (charset == Charset::Cp932) {
        if ((first >= 0x81 && first <= 0x9F) || (first >= 0xE0 && first <= 0xFC)) {
            return 2;
        }
        return first >= 0xA1 && first <= 0xDF ? 1 : 0;
    }
    if (first >= 0xC2 && first <= 0xDF) {
        return 2;
    }
    if (first >= 0xE0 && first <= 0xEF) {
        return 3;
    }
    return first >= 0xF0 && first <= 0xF4 ? 4 : 0;
}

bool ContinuesCharacter(Charset charset, unsigned char /*first*/, std::size_t /*index*/, unsigned char byte)
{
    if (charset == Charset::Cp932) {
        return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
    }
    return (byte & 0xC0) == 0x80;
}

std::optional<char32_t> DecodeUtf8(std::string_view character)
{
    if (character.empty()) {
        return std::nullopt;
    }
    const auto first = static_cast<unsigned char>(character[0]);
    const std::size_t length = CharacterLength(Charset::Utf8, first);
    if (length != character.size()) {
        return std::nullopt;
    }
    constexpr std::array<unsigned char, 5> leadMask{0, 0x7F, 0x1F, 0x0F, 0x07};
    constexpr std::array<char32_t, 5> smallest{0, 0, 0x80, 0x800, 0x10000};
    char32_t c = first & leadMask.at(length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto byte = static_cast<unsigned char>(character[k]);
        if ((byte & 0xC0) != 0x80) {
            return std::nullopt;
        }
        constexpr unsigned bits = 6;
        c = (c << bits) | (byte & 0x3FU);
    }
    if (c < smallest.at(length) || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
        return std::nullopt;
    }
    return c;
}

unsigned CharacterColumns(Charset charset, std::string_view character)
{
    if (charset == Charset::Cp932) {
        return character.size() == 2 ? 2 : 1;
    }
    const std::optional<char32_t> c = DecodeUtf8(character);
    if (!c.has_value()) {
        return 1;
    }
    if (InRanges(ZeroWidthRanges, *c)) {
        return 0;
    }
    return InRanges(WideRanges, *c) ? 2 : 1;
}

}  // namespace simhost::serve
