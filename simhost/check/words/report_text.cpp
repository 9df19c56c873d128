#include "simhost/check/words/report_text.h"

#include <array>
#include <optional>

namespace simhost::check {

namespace {

struct Decoded {
    char32_t Character = 0;
    std::size_t Length = 1;
    bool Valid = false;
};

// The character at the start of `utf8`; a byte that starts none is one
// invalid byte.
Decoded DecodeOne(std::string_view utf8)
{
    if (utf8.empty()) {
        return {};
    }
    const auto lead = static_cast<unsigned char>(utf8[0]);
    if (lead < 0x80U) {
        return {lead, 1, true};
    }
    std::size_t length = 0;
    char32_t character = 0;
    if ((lead & 0xE0U) == 0xC0U) {
        length = 2;
        character = lead & 0x1FU;
    } else if ((lead & 0xF0U) == 0xE0U) {
        length = 3;
        character = lead & 0x0FU;
    } else if ((lead & 0xF8U) == 0xF0U) {
        length = 4;
        character = lead & 0x07U;
    } else {
        return {};
    }
    if (utf8.size() < length) {
        return {};
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(utf8[k]);
        if ((next & 0xC0U) != 0x80U) {
            return {};
        }
        character = (character << 6U) | (next & 0x3FU);
    }
    constexpr std::array<char32_t, 5> shortest{0, 0, 0x80, 0x800, 0x10000};
    if (character < shortest.at(length) || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) {
        return {};
    }
    return {character, length, true};
}

bool Wide(char32_t c)
{
    // East Asian Wide and Fullwidth, in the blocks a Japanese text uses.
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
           (c >= 0x20000 && c <= 0x3FFFD);
}

constexpr std::string_view Digits = "0123456789ABCDEF";

// One character as shown, and the columns it takes.
std::pair<std::string, std::size_t> ShownCharacter(std::string_view at, const Decoded& one)
{
    if (!one.Valid) {
        const auto byte = static_cast<unsigned char>(at[0]);
        return {std::string("\\x") + Digits[byte >> 4U] + Digits[byte & 0x0FU], 4};
    }
    const char32_t c = one.Character;
    if (c < 0x20 || c == 0x7F) {
        return {std::string("^") + static_cast<char>(c ^ 0x40U), 2};
    }
    if (c >= 0x80 && c < 0xA0) {
        return {std::string("^U+00") + Digits[c >> 4U] + Digits[c & 0x0FU], 7};
    }
    return {std::string(at.substr(0, one.Length)), Wide(c) ? 2 : 1};
}

}  // namespace

std::size_t Columns(std::string_view utf8)
{
    std::size_t columns = 0;
    while (!utf8.empty()) {
        const Decoded one = DecodeOne(utf8);
        columns += one.Valid && Wide(one.Character) ? 2U : 1U;
        utf8.remove_prefix(one.Length);
    }
    return columns;
}

namespace {

struct Shortened {
    std::string Shown;
    std::size_t Characters = 0;
    bool Cut = false;
};

// The text escaped within `columns`, one left for the ellipsis when cut.
Shortened Shorten(std::string_view utf8, std::size_t columns)
{
    Shortened result;
    std::size_t used = 0;
    std::size_t keptBeforeCut = 0;
    const std::size_t room = columns > 0 ? columns - 1 : 0;
    for (std::string_view rest = utf8; !rest.empty();) {
        const Decoded one = DecodeOne(rest);
        const auto [piece, width] = ShownCharacter(rest, one);
        ++result.Characters;
        rest.remove_prefix(one.Length);
        if (result.Cut) {
            continue;
        }
        if (used + width > columns) {
            result.Cut = true;
            continue;
        }
        if (used + width <= room) {
            keptBeforeCut = result.Shown.size() + piece.size();
        }
        result.Shown += piece;
        used += width;
    }
    if (result.Cut) {
        result.Shown.resize(keptBeforeCut);
    }
    return result;
}

std::string Length(std::size_t characters)
{
    return " (" + std::to_string(characters) + " characters)";
}

}  // namespace

std::string Escaped(std::string_view utf8, std::size_t columns)
{
    const Shortened text = Shorten(utf8, columns);
    return text.Cut ? text.Shown + "…" + Length(text.Characters) : text.Shown;
}

std::string Quoted(std::string_view utf8, std::size_t columns)
{
    const Shortened text = Shorten(utf8, columns);
    return text.Cut ? "\"" + text.Shown + "…\"" + Length(text.Characters) : "\"" + text.Shown + "\"";
}

std::string CutList(std::span<const std::string> items, std::string_view separator, std::size_t columns)
{
    std::string joined;
    std::size_t used = 0;
    for (std::size_t k = 0; k < items.size(); ++k) {
        const std::size_t width = (k == 0 ? 0 : Columns(separator)) + Columns(items[k]);
        const std::size_t left = items.size() - k - 1;
        // What must still fit after this item, if items remain.
        const std::size_t tail = left == 0 ? 0 : Columns(" … (" + std::to_string(left) + " more)");
        if (used + width + tail > columns) {
            return joined + (k == 0 ? "" : " ") + "… (" + std::to_string(items.size() - k) + " more)";
        }
        joined += (k == 0 ? "" : std::string(separator)) + items[k];
        used += width;
    }
    return joined;
}

namespace {

// A line being filled, `indent` blanks before each after the first.
class LineFiller {
public:
    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): as Wrapped's
    LineFiller(std::size_t columns, std::size_t indent, std::size_t lead)
        : columns_(columns), indent_(indent), line_(lead, ' '), used_(lead)
    {
    }

    void Add(std::string_view word)
    {
        std::size_t width = Columns(word);
        if (!empty_ && used_ + 1 + width > columns_) {
            EndLine();
        }
        if (!empty_) {
            line_ += ' ';
            ++used_;
        }
        // A word longer than a whole line, broken between characters.
        while (used_ + width > columns_) {
            const auto [bytes, taken] = Fitting(word);
            if (bytes == 0) {
                break;
            }
            line_ += word.substr(0, bytes);
            word.remove_prefix(bytes);
            width -= taken;
            EndLine();
        }
        line_ += word;
        used_ += width;
        empty_ = empty_ && word.empty();
    }

    [[nodiscard]] std::string Text() const { return empty_ && !out_.empty() ? out_ : out_ + line_ + "\n"; }

private:
    void EndLine()
    {
        out_ += line_ + "\n";
        line_.assign(indent_, ' ');
        used_ = indent_;
        empty_ = true;
    }

    // The bytes of the word's start that fit the line, and their columns.
    [[nodiscard]] std::pair<std::size_t, std::size_t> Fitting(std::string_view word) const
    {
        std::size_t bytes = 0;
        std::size_t taken = 0;
        while (bytes < word.size()) {
            const Decoded one = DecodeOne(word.substr(bytes));
            const std::size_t w = one.Valid && Wide(one.Character) ? 2U : 1U;
            if (used_ + taken + w > columns_) {
                break;
            }
            taken += w;
            bytes += one.Length;
        }
        return {bytes, taken};
    }

    std::size_t columns_;
    std::size_t indent_;
    std::string out_;
    std::string line_;
    std::size_t used_;
    bool empty_ = true;  // nothing on this line yet but its margin
};

}  // namespace

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the widths are named where it is called
std::string Wrapped(std::string_view utf8, std::size_t columns, std::size_t indent, std::size_t lead)
{
    LineFiller filler(columns, indent, lead);
    while (!utf8.empty()) {
        const std::size_t blank = utf8.find(' ');
        filler.Add(utf8.substr(0, blank));
        utf8.remove_prefix(blank == std::string_view::npos ? utf8.size() : blank + 1);
    }
    return filler.Text();
}

}  // namespace simhost::check
