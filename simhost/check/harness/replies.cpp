#include "simhost/check/harness/replies.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

namespace simhost::check {

namespace {

// Digits in turn: a copy cut short shows where it was cut.
std::string Long(std::size_t length)
{
    std::string text(length, '0');
    std::size_t k = 0;
    std::generate(text.begin(), text.end(), [&] { return static_cast<char>('0' + k++ % 10); });
    return text;
}

}  // namespace

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the board's names, then the author's
std::vector<ReplyText> ReplySet(const std::vector<std::string>& onlineNames, const std::vector<std::string>& own)
{
    std::vector<ReplyText> set{{"check", "a plain word"}, {"", "the empty reply"}};
    const auto add = [&](const auto& from, auto make) { std::transform(from.begin(), from.end(), std::back_inserter(set), make); };
    add(onlineNames, [](const std::string& name) { return ReplyText{name, "a name online"}; });
    add(std::string_view("0123456789"), [](char digit) { return ReplyText{std::string(1, digit), "a digit"}; });
    add(std::string_view("ynqsYNQS"), [](char letter) { return ReplyText{std::string(1, letter), "a menu letter"}; });
    add(LongReplyLengths, [](std::size_t length) { return ReplyText{Long(length), std::to_string(length) + " bytes"}; });
    // "はい" ends in a double-byte character; "表示" holds 0x5C as a trail byte.
    set.push_back({"\x82\xCD\x82\xA2", "a double-byte end"});
    set.push_back({"\x95\x5C\x8E\xA6", "0x5C as a trail byte"});
    // Japanese across the 100th byte, where a message kept to 100 bytes is
    // cut: "表" at bytes 99 and 100, its trail byte 0x5C.
    set.push_back({Long(99) + "\x95\x5C\x8E\xA6\x82\xCD\x82\xA2", "a double-byte character across byte 100"});
    add(own, [](const std::string& reply) { return ReplyText{reply, "the author's"}; });
    return set;
}

ReplyFeed::ReplyFeed(std::vector<ReplyText> replies) : replies_(std::move(replies))
{
    if (replies_.empty()) {
        replies_.push_back({"check", "a plain word"});
    }
}

const ReplyText& ReplyFeed::Next()
{
    return replies_.at(given_++ % replies_.size());
}

std::vector<std::string> ReplyLines(std::string_view file)
{
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (file.starts_with(bom)) {
        file.remove_prefix(bom.size());
    }
    std::vector<std::string> lines;
    while (!file.empty()) {
        const std::size_t end = file.find('\n');
        std::string_view line = file.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.emplace_back(line);
        file = end == std::string_view::npos ? std::string_view() : file.substr(end + 1);
    }
    return lines;
}

bool IsUtf8(std::string_view bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        std::size_t more = 0;
        std::uint32_t point = 0;
        if (lead < 0x80) {
            ++at;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
            point = lead & 0x1FU;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            point = lead & 0x0FU;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            point = lead & 0x07U;
        } else {
            return false;
        }
        if (at + more >= bytes.size()) {
            return false;
        }
        for (std::size_t k = 1; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(bytes[at + k]);
            if ((next & 0xC0U) != 0x80U) {
                return false;
            }
            point = (point << 6U) | (next & 0x3FU);
        }
        constexpr std::array<std::uint32_t, 4> least{0, 0x80, 0x800, 0x10000};
        if (point < least.at(more) || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return false;
        }
        at += more + 1;
    }
    return true;
}

}  // namespace simhost::check
