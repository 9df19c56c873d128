#include "simhost/check/file/coverage_map.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>

namespace simhost::check {

namespace {

constexpr std::uint32_t LongestInstruction = 15;

bool IsPrefix(unsigned char byte)
{
    constexpr std::array<unsigned char, 11> prefixes{0x66, 0x67, 0xF2, 0xF3, 0x2E, 0x36, 0x3E, 0x26, 0x64, 0x65, 0xF0};
    return std::find(prefixes.begin(), prefixes.end(), byte) != prefixes.end();
}

// ModRM with its SIB and displacement, in 32-bit addressing.
std::uint32_t ModRmLength(std::span<const unsigned char> code, std::size_t at)
{
    if (at >= code.size()) {
        return 0;
    }
    const unsigned mod = code[at] >> 6U;
    const unsigned rm = code[at] & 7U;
    std::uint32_t length = 1;
    if (mod == 3) {
        return length;
    }
    if (rm == 4) {
        if (at + 1 >= code.size()) {
            return 0;
        }
        ++length;
        if (mod == 0 && (code[at + 1] & 7U) == 5) {
            length += 4;
        }
    } else if (mod == 0 && rm == 5) {
        length += 4;
    }
    return length + (mod == 1 ? 1 : mod == 2 ? 4 : 0);
}

}  // namespace

std::string_view SteppedEntryName(std::size_t entry)
{
    return entry < PluginExports.size() ? PluginExports.at(entry).Name : std::string_view("DllMain");
}

std::uint32_t SteppedLength(std::span<const unsigned char> code, std::uint32_t from, std::uint32_t to)
{
    std::size_t at = 0;
    while (at < code.size() && at < 4 && IsPrefix(code[at])) {
        ++at;
    }
    if (at >= code.size()) {
        return 0;
    }
    const auto p = static_cast<std::uint32_t>(at);
    const unsigned char op = code[at];
    if (op == 0xE8 || op == 0xE9) {
        return p + 5;
    }
    if (op == 0xEB || (op >= 0x70 && op <= 0x7F) || (op >= 0xE0 && op <= 0xE3) || op == 0xCD) {
        return p + 2;
    }
    if (op == 0xC3 || op == 0xCB || op == 0xCC) {
        return p + 1;
    }
    if (op == 0xC2 || op == 0xCA) {
        return p + 3;
    }
    if (op == 0x0F && at + 1 < code.size() && code[at + 1] >= 0x80 && code[at + 1] <= 0x8F) {
        return p + 6;
    }
    if (op == 0xFF && at + 1 < code.size()) {
        const unsigned reg = (code[at + 1] >> 3U) & 7U;
        if (reg >= 2 && reg <= 5) {
            const std::uint32_t modrm = ModRmLength(code, at + 1);
            return modrm == 0 ? 0 : p + 1 + modrm;
        }
    }
    const std::uint32_t distance = to - from;
    return distance >= 1 && distance <= LongestInstruction ? distance : 0;
}

namespace {

// The opcode after any prefixes; none past the bytes given.
std::optional<unsigned char> Opcode(std::span<const unsigned char> code)
{
    std::size_t at = 0;
    while (at < code.size() && at < 4 && IsPrefix(code[at])) {
        ++at;
    }
    return at < code.size() ? std::optional<unsigned char>(code[at]) : std::nullopt;
}

}  // namespace

bool IsReturn(std::span<const unsigned char> code)
{
    const std::optional<unsigned char> op = Opcode(code);
    return op == 0xC3 || op == 0xC2;
}

bool IsX87(std::span<const unsigned char> code)
{
    const std::optional<unsigned char> op = Opcode(code);
    return op.has_value() && ((*op >= 0xD8 && *op <= 0xDF) || *op == 0x9B);
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): where, and how much
std::uint32_t CoverageMap::Mark(std::uint32_t offset, std::uint32_t length)
{
    std::uint32_t fresh = 0;
    if (offset < start_) {
        return 0;
    }
    const std::size_t from = offset - start_;
    const std::size_t end = std::min<std::size_t>(reached_.size(), from + std::min<std::size_t>(length, reached_.size()));
    for (std::size_t k = from; k < end; ++k) {
        fresh += reached_[k] == 0 ? 1U : 0U;
        reached_[k] = 1;
    }
    return fresh;
}

std::uint32_t CoverageMap::Merge(const CoverageMap& other)
{
    const std::vector<CodeRange> runs = other.Runs();
    return std::accumulate(runs.begin(), runs.end(), std::uint32_t{0},
                           [&](std::uint32_t fresh, const CodeRange& run) { return fresh + Mark(run.Start, run.Length); });
}

std::uint32_t CoverageMap::Reached() const
{
    return static_cast<std::uint32_t>(std::count(reached_.begin(), reached_.end(), 1));
}

namespace {

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters)
std::vector<CodeRange> RunsOf(const std::vector<unsigned char>& bytes, std::uint32_t start, unsigned char value)
{
    std::vector<CodeRange> runs;
    for (std::size_t k = 0; k < bytes.size();) {
        if (bytes[k] != value) {
            ++k;
            continue;
        }
        std::size_t end = k;
        while (end < bytes.size() && bytes[end] == value) {
            ++end;
        }
        runs.push_back({start + static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(end - k)});
        k = end;
    }
    return runs;
}

}  // namespace

std::vector<CodeRange> CoverageMap::Runs() const
{
    return RunsOf(reached_, start_, 1);
}

std::vector<CodeRange> CoverageMap::Gaps(std::size_t most) const
{
    std::vector<CodeRange> gaps = RunsOf(reached_, start_, 0);
    std::stable_sort(gaps.begin(), gaps.end(),
                     [](const CodeRange& a, const CodeRange& b) { return a.Length > b.Length; });
    if (gaps.size() > most) {
        gaps.resize(most);
    }
    return gaps;
}

std::string RangesText(std::span<const CodeRange> runs)
{
    constexpr const char* digits = "0123456789abcdef";
    const auto hex = [&](std::string& text, std::uint32_t value) {
        std::array<char, 8> shown{};
        std::size_t count = 0;
        do {
            shown.at(count++) = digits[value & 0xFU];
            value >>= 4U;
        } while (value != 0);
        while (count > 0) {
            text += shown.at(--count);
        }
    };
    std::string text;
    for (const CodeRange& run : runs) {
        if (!text.empty()) {
            text += ' ';
        }
        hex(text, run.Start);
        text += '+';
        hex(text, run.Length);
    }
    return text;
}

bool MarkRanges(std::string_view text, CoverageMap& map)
{
    const auto number = [](std::string_view digits, std::uint32_t& value) {
        if (digits.empty() || digits.size() > 8) {
            return false;
        }
        value = 0;
        for (const char c : digits) {
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0) {
                return false;
            }
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
        return true;
    };
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
        const std::size_t plus = word.find('+');
        std::uint32_t start = 0;
        std::uint32_t length = 0;
        if (plus == std::string_view::npos || !number(word.substr(0, plus), start) ||
            !number(word.substr(plus + 1), length)) {
            return false;
        }
        map.Mark(start, length);
    }
    return true;
}

}  // namespace simhost::check
