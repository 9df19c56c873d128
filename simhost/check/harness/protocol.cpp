#include "simhost/check/harness/protocol.h"

#include <algorithm>
#include <numeric>

namespace simhost::check {

namespace {

// A byte that could end a line, fake an escape or move a terminal's cursor.
constexpr bool Escaped(unsigned char c)
{
    return c < 0x20 || c == 0x7F || c == '\\';
}

constexpr int HexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

constexpr std::uint64_t SplitMix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30U)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27U)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31U);
}

}  // namespace

std::string MakeMark(std::uint64_t seed)
{
    constexpr const char* digits = "0123456789abcdef";
    const std::uint64_t mixed = SplitMix(SplitMix(seed));
    std::string mark(16, '0');
    for (std::size_t k = 0; k < mark.size(); ++k) {
        mark[k] = digits[(mixed >> (60U - 4U * k)) & 0xFU];
    }
    return mark;
}

std::uint32_t AgreedExitStatus(std::string_view mark)
{
    // FNV-1a
    const std::uint32_t hash = std::accumulate(mark.begin(), mark.end(), 2166136261U, [](std::uint32_t h, char c) {
        return (h ^ static_cast<unsigned char>(c)) * 16777619U;
    });
    // Above what programs exit with, below the exception codes.
    return 0x10000000U | (hash & 0x0FFFFFFFU);
}

std::size_t EncodeMessage(std::string_view mark, Message kind, std::string_view text, std::span<char> line)
{
    constexpr std::string_view cut = "...";
    constexpr const char* digits = "0123456789abcdef";
    const std::size_t room = std::min(line.size(), MessageRoom) - 1;  // the line end's
    std::size_t at = 0;
    const auto put = [&](std::string_view part) {
        for (const char c : part) {
            if (at < room) {
                line[at++] = c;
            }
        }
    };
    put("@");
    put(mark);
    put(" ");
    put(MessageWords.at(static_cast<std::size_t>(kind)));
    put(" ");
    for (std::size_t k = 0; k < text.size(); ++k) {
        const auto c = static_cast<unsigned char>(text[k]);
        const std::size_t needs = Escaped(c) ? 4 : 1;
        const bool last = k + 1 == text.size();
        if (at + needs + (last ? 0 : cut.size()) > room) {
            put(cut);
            break;
        }
        if (Escaped(c)) {
            line[at++] = '\\';
            line[at++] = 'x';
            line[at++] = digits[c >> 4U];
            line[at++] = digits[c & 0xFU];
        } else {
            line[at++] = static_cast<char>(c);
        }
    }
    line[at++] = '\n';
    return at;
}

std::optional<Decoded> DecodeMessage(std::string_view mark, std::string_view line)
{
    if (!line.starts_with('@') || line.substr(1, mark.size()) != mark || line.substr(1 + mark.size(), 1) != " ") {
        return std::nullopt;
    }
    const auto [word, escaped] = FirstWord(line.substr(2 + mark.size()));
    const auto* known = std::find(MessageWords.begin(), MessageWords.end(), word);
    if (known == MessageWords.end()) {
        return std::nullopt;
    }
    Decoded message;
    message.Kind = static_cast<Message>(known - MessageWords.begin());
    for (std::size_t k = 0; k < escaped.size(); ++k) {
        const auto c = static_cast<unsigned char>(escaped[k]);
        if (c == '\\') {
            const bool whole = k + 3 < escaped.size() && escaped[k + 1] == 'x';
            const int high = whole ? HexValue(escaped[k + 2]) : -1;
            const int low = whole ? HexValue(escaped[k + 3]) : -1;
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            message.Text += static_cast<char>(high * 16 + low);
            k += 3;
        } else if (Escaped(c)) {
            return std::nullopt;
        } else {
            message.Text += static_cast<char>(c);
        }
    }
    return message;
}

std::pair<std::string_view, std::string_view> FirstWord(std::string_view text)
{
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos) {
        return {text, {}};
    }
    return {text.substr(0, space), text.substr(space + 1)};
}

}  // namespace simhost::check
