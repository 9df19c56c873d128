#include "report_text.h"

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

std::string Wrapped(std::string_view utf8, std::size_t columns, std::size_t indent, std::size_t lead)
{
    std::string out;
    std::string line(lead, ' ');
    std::size_t used = lead;
    bool empty = true;  // nothing on this line yet but its margin
    const auto endLine = [&] {
        out += line + "\n";
        line.assign(indent, ' ');
        used = indent;
        empty = true;
    };
    while (!utf8.empty()) {
        const std::size_t blank = utf8.find(' ');
        std::string_view word = utf8.substr(0, blank);
        utf8.remove_prefix(blank == std::string_view::npos ? utf8.size() : blank + 1);
        std::size_t width = Columns(word);
        if (!empty && used + 1 + width > columns) {
            endLine();
        }
        if (!empty) {
            line += ' ';
            ++used;
        }
        // A word longer than a whole line, broken between characters.
        while (used + width > columns) {
            std::size_t take = 0;
            std::size_t taken = 0;
            while (take < word.size()) {
                const Decoded one = DecodeOne(word.substr(take));
                const std::size_t w = one.Valid && Wide(one.Character) ? 2U : 1U;
                if (used + taken + w > columns) {
                    break;
                }
                taken += w;
                take += one.Length;
            }
            if (take == 0) {
                break;
            }
            line += word.substr(0, take);
            word.remove_prefix(take);
            width -= taken;
            endLine();
        }
        line += word;
        used += width;
        empty = empty && word.empty();
    }
    return empty && !out.empty() ? out : out + line + "\n";
}

}  // namespace simhost::check
