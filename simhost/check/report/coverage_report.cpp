#include "simhost/check/report/coverage_report.h"

#include <algorithm>
#include <charconv>
#include <numeric>

#include <nlohmann/json.hpp>

#include "simhost/little_endian.h"

namespace simhost::check {

namespace {

// Passed over in 1, 2, 4, then 8 checks' processes.
constexpr std::uint32_t LongestWaitShift = 4;
// The latest call a plan steps from, then from the second again: a check's
// sequence is a few hundred steps.
constexpr std::uint32_t LatestFrom = 256;
constexpr std::uint32_t FunctionAlignment = 16;
// A branch target's, the least a compiler pads to.
constexpr std::uint32_t BranchAlignment = 8;
constexpr std::size_t GapsShown = 3;

std::pair<std::string_view, std::string_view> Split(std::string_view text)
{
    const std::size_t space = text.find(' ');
    return space == std::string_view::npos ? std::pair{text, std::string_view()}
                                           : std::pair{text.substr(0, space), text.substr(space + 1)};
}

std::uint32_t Number(std::string_view digits)
{
    std::uint32_t value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    return value;
}

std::string Hex(std::uint32_t value, bool padded)
{
    constexpr const char* digits = "0123456789abcdef";
    std::string shown;
    for (int shift = 28; shift >= 0; shift -= 4) {
        const char digit = digits[(value >> static_cast<unsigned>(shift)) & 0xFU];
        if (padded || !shown.empty() || digit != '0' || shift == 0) {
            shown += digit;
        }
    }
    return "0x" + shown;
}

// "12,345"
std::string Grouped(std::uint64_t value)
{
    std::string digits = std::to_string(value);
    for (std::size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, ",");
    }
    return digits;
}

std::string Percent(std::uint32_t part, std::uint32_t whole)
{
    if (whole == 0) {
        return "0.0%";
    }
    const std::uint64_t tenths = (std::uint64_t{part} * 1000 + whole / 2) / whole;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
}

}  // namespace

std::string_view SectionBytes(std::string_view file, std::uint32_t rva, std::uint32_t size)
{
    constexpr std::uint32_t mostSections = 96;
    const std::uint64_t header = LittleEndianField(file, 0x3C, 4);
    const std::uint32_t sections = LittleEndianField(file, header + 6, 2);
    const std::uint64_t table = header + 24 + LittleEndianField(file, header + 20, 2);
    for (std::uint32_t k = 0; k < sections && k < mostSections; ++k) {
        const std::uint64_t at = table + 40ULL * k;
        const std::uint32_t start = LittleEndianField(file, at + 12, 4);
        const std::uint32_t rawSize = LittleEndianField(file, at + 16, 4);
        const std::uint32_t raw = LittleEndianField(file, at + 20, 4);
        if (rva >= start && rva - start < rawSize) {
            const std::uint64_t offset = std::uint64_t{raw} + (rva - start);
            if (offset >= file.size()) {
                return {};
            }
            const std::uint64_t length = std::min<std::uint64_t>({size, rawSize - (rva - start), file.size() - offset});
            return file.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
        }
    }
    return {};
}

namespace {

// The length of the compiler's filler at the start of `code`, 0 for none.
std::size_t FillerAt(std::string_view code)
{
    // GCC's and MSVC's fillers, longest first.
    static constexpr std::array<std::string_view, 19> fillers{
        std::string_view("\x66\x2e\x0f\x1f\x84\x00\x00\x00\x00\x00", 10),
        std::string_view("\x66\x0f\x1f\x84\x00\x00\x00\x00\x00", 9),
        std::string_view("\x0f\x1f\x84\x00\x00\x00\x00\x00", 8),
        std::string_view("\x2e\x8d\xb4\x26\x00\x00\x00\x00", 8),
        std::string_view("\x8d\xb4\x26\x00\x00\x00\x00", 7),
        std::string_view("\x8d\xbc\x27\x00\x00\x00\x00", 7),
        std::string_view("\x0f\x1f\x80\x00\x00\x00\x00", 7),
        std::string_view("\x8d\xb6\x00\x00\x00\x00", 6),
        std::string_view("\x8d\xbf\x00\x00\x00\x00", 6),
        std::string_view("\x66\x0f\x1f\x44\x00\x00", 6),
        std::string_view("\x0f\x1f\x44\x00\x00", 5),
        std::string_view("\x8d\x74\x26\x00", 4),
        std::string_view("\x0f\x1f\x40\x00", 4),
        std::string_view("\x8d\x76\x00", 3),
        std::string_view("\x8d\x7f\x00", 3),
        std::string_view("\x0f\x1f\x00", 3),
        std::string_view("\x66\x90", 2),
        std::string_view("\x89\xf6", 2),
        std::string_view("\x90", 1),
    };
    if (code.starts_with('\xcc')) {
        return 1;
    }
    const auto* filler = std::find_if(fillers.begin(), fillers.end(),
                                      [&](std::string_view f) { return code.substr(0, f.size()) == f; });
    return filler == fillers.end() ? 0 : filler->size();
}

// Whether `code` is whole fillers only, no zero byte between them: a zero
// may end a real instruction just before a boundary.
bool IsFillers(std::string_view code)
{
    while (!code.empty()) {
        const std::size_t size = FillerAt(code);
        if (size == 0) {
            return false;
        }
        code.remove_prefix(size);
    }
    return true;
}

}  // namespace

bool IsPadding(std::string_view code)
{
    while (!code.empty()) {
        const std::size_t size = code.front() == '\0' ? 1 : FillerAt(code);
        if (size == 0) {
            return false;
        }
        code.remove_prefix(size);
    }
    return true;
}

std::size_t PaddingBefore(std::string_view code)
{
    for (std::size_t length = code.size(); length > 0; --length) {
        if (IsFillers(code.substr(code.size() - length))) {
            return length;
        }
    }
    return 0;
}

std::string CoverageTally::NextPlan(std::uint32_t most) const
{
    std::uint32_t exports = 0;
    for (std::size_t k = 0; k < SteppedEntries; ++k) {
        exports |= waiting_.at(k) == 0 ? 1U << k : 0U;
    }
    if (stepped_ >= budget_ || most == 0 || exports == 0 || (!measured_ && !why_.empty())) {
        return {};
    }
    std::string plan = std::to_string(std::min(most, budget_ - stepped_)) + "." + Hex(exports, false).substr(2);
    if (std::any_of(from_.begin(), from_.end(), [](std::uint32_t from) { return from != 0; })) {
        for (std::size_t k = 0; k < SteppedEntries; ++k) {
            plan += (k == 0 ? "." : ",") + std::to_string(from_.at(k));
        }
    }
    return plan;
}

namespace {

// The entry of that name, or SteppedEntries for none.
std::size_t EntryNamed(std::string_view name)
{
    for (std::size_t k = 0; k < SteppedEntries; ++k) {
        if (SteppedEntryName(k) == name) {
            return k;
        }
    }
    return SteppedEntries;
}

}  // namespace

namespace {

bool IsChannelled(std::size_t k)
{
    return k == static_cast<std::size_t>(Export::Call) || k == static_cast<std::size_t>(Export::Create) ||
           k == static_cast<std::size_t>(Export::Free);
}

}  // namespace

void CoverageTally::TakeCode(std::string_view fields)
{
    const auto [base, more] = Split(fields);
    const auto [start, size] = Split(more);
    preferredBase_ = Number(base);
    if (!measured_) {
        measured_ = true;
        all_ = CoverageMap(Number(start), Number(size));
        byExport_.fill(all_);
    }
}

void CoverageTally::Take(const std::vector<std::string>& said)
{
    std::array<CoverageMap, SteppedEntries> reached;
    std::uint32_t seen = 0;
    for (const std::string& line : said) {
        const auto [word, rest] = Split(line);
        if (word == "none" && !measured_) {
            why_ = std::string(rest);
        } else if (word == UnsteppedWord) {
            unstepped_ = std::string(rest);
        } else if (word == "code") {
            TakeCode(rest);
            reached.fill(CoverageMap(all_.Start(), all_.Size()));
        } else if (word == "export") {
            const auto [name, at] = Split(rest);
            if (const std::size_t k = EntryNamed(name); k < SteppedEntries) {
                entries_.at(k) = Number(at);
                known_ |= 1U << k;
            }
        } else if (word == "reached" && measured_) {
            const auto [name, more] = Split(rest);
            const auto [calls, after] = Split(more);
            const auto [count, ranges] = Split(after);
            const std::size_t k = EntryNamed(name);
            if (k == SteppedEntries || reached.at(k).Size() == 0) {
                continue;
            }
            if ((seen & (1U << k)) == 0) {
                calls_.at(k) += Number(calls);
                stepped_ += Number(calls);
                instructions_.at(k) += Number(count);
            }
            seen |= 1U << k;
            (void)MarkRanges(ranges, reached.at(k));
        }
    }
    Steer(reached, seen);
}

void CoverageTally::Steer(const std::array<CoverageMap, SteppedEntries>& reached, std::uint32_t seen)
{
    for (std::size_t k = 0; k < SteppedEntries; ++k) {
        if ((seen & (1U << k)) == 0) {
            waiting_.at(k) -= waiting_.at(k) > 0 ? 1U : 0U;
            continue;
        }
        byExport_.at(k).Merge(reached.at(k));
        idle_.at(k) = all_.Merge(reached.at(k)) == 0 ? idle_.at(k) + 1 : 0;
        if (idle_.at(k) != 0) {
            from_.at(k) = from_.at(k) == 0 || from_.at(k) * 2 > LatestFrom ? 1 : from_.at(k) * 2;
        }
        // A channel's export meets another board in each check: only its
        // later calls are steered; the others are passed over longer.
        waiting_.at(k) = idle_.at(k) == 0 || IsChannelled(k) ? 0 : 1U << (std::min(idle_.at(k), LongestWaitShift) - 1);
    }
}

std::string CoverageTally::Nearest(std::uint32_t offset) const
{
    std::size_t best = SteppedEntries;
    for (std::size_t k = 0; k < SteppedEntries; ++k) {
        if ((known_ & (1U << k)) != 0 && entries_.at(k) <= offset &&
            (best == SteppedEntries || entries_.at(k) > entries_.at(best))) {
            best = k;
        }
    }
    if (best == SteppedEntries) {
        return "before every export";
    }
    return std::string(SteppedEntryName(best)) + "+" + Hex(offset - entries_.at(best), false);
}

void CoverageTally::CodeWithin(const CodeRange& gap, std::vector<CodeRange>& pieces) const
{
    const std::uint32_t end = gap.Start + gap.Length;
    const std::uint32_t sectionEnd = all_.Start() + all_.Size();
    if (gap.Length < FunctionAlignment && (end % FunctionAlignment == 0 || end == sectionEnd) &&
        IsPadding(SectionBytes(file_, gap.Start, gap.Length))) {
        return;
    }
    std::vector<bool> padding(gap.Length, false);
    const auto padTo = [&](std::uint32_t boundary) {
        const std::uint32_t from = boundary - std::min(boundary - gap.Start, FunctionAlignment - 1);
        const std::size_t length = PaddingBefore(SectionBytes(file_, from, boundary - from));
        for (std::size_t k = boundary - gap.Start - length; k < boundary - gap.Start; ++k) {
            padding[k] = true;
        }
    };
    for (std::uint32_t boundary = (gap.Start / BranchAlignment + 1) * BranchAlignment; boundary <= end;
         boundary += BranchAlignment) {
        padTo(boundary);
    }
    if (end == sectionEnd) {
        padTo(end);
    }
    for (std::uint32_t k = 0; k < gap.Length; ++k) {
        if (padding[k]) {
            continue;
        }
        if (!pieces.empty() && pieces.back().Start + pieces.back().Length == gap.Start + k) {
            ++pieces.back().Length;
        } else {
            pieces.push_back({gap.Start + k, 1});
        }
    }
}

std::vector<CodeRange> CoverageTally::CodeGaps(std::size_t most) const
{
    std::vector<CodeRange> pieces;
    for (const CodeRange& gap : all_.Gaps(all_.Size())) {
        CodeWithin(gap, pieces);
    }
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const CodeRange& a, const CodeRange& b) { return a.Length > b.Length; });
    pieces.resize(std::min(pieces.size(), most));
    return pieces;
}

std::uint32_t CoverageTally::PaddingBytes() const
{
    const auto bytes = [](const std::vector<CodeRange>& ranges) {
        return std::accumulate(ranges.begin(), ranges.end(), std::uint32_t{0},
                               [](std::uint32_t sum, const CodeRange& range) { return sum + range.Length; });
    };
    return bytes(all_.Gaps(all_.Size())) - bytes(CodeGaps(all_.Size()));
}

std::string CoverageTally::Summary() const
{
    if (!measured_) {
        return "coverage not measured: " + (why_.empty() ? std::string("no export call was stepped") : why_);
    }
    const std::uint32_t reached = all_.Reached();
    const std::uint32_t code = all_.Size() - PaddingBytes();
    std::string text = "reached " + Grouped(reached) + " of " + Grouped(code) + " bytes of code (" +
                       Percent(reached, code) + "; the code section's " + Grouped(all_.Size()) + " bytes less " +
                       Grouped(all_.Size() - code) + " of padding) in " + Grouped(stepped_) +
                       " stepped calls, of a budget of " + Grouped(budget_) + " (--budget); by export:";
    bool first = true;
    for (std::size_t k = 0; k < SteppedEntries; ++k) {
        if (calls_.at(k) != 0) {
            text += std::string(first ? " " : ", ") + std::string(SteppedEntryName(k)) + " " +
                    Grouped(byExport_.at(k).Reached());
            first = false;
        }
    }
    if (!unstepped_.empty()) {
        text += "; not stepped: " + unstepped_;
    }
    const std::vector<CodeRange> gaps = CodeGaps(GapsShown);
    if (!gaps.empty()) {
        text += "; largest never reached:";
        for (std::size_t k = 0; k < gaps.size(); ++k) {
            text += std::string(k == 0 ? " " : ", ") + Hex(preferredBase_ + gaps[k].Start, true) + " (" +
                    Grouped(gaps[k].Length) + " bytes, " + Nearest(gaps[k].Start) + ")";
        }
    }
    return text;
}

std::string CoverageTally::Json() const
{
    if (!measured_) {
        return "{\"measured\":false,\"budget\":" + std::to_string(budget_) + "}";
    }
    std::string json = "{\"measured\":true,\"budget\":" + std::to_string(budget_) +
                       ",\"stepped_calls\":" + std::to_string(stepped_) + ",\"code_bytes\":" +
                       std::to_string(all_.Size()) + ",\"padding_bytes\":" + std::to_string(PaddingBytes()) +
                       ",\"reached_bytes\":" + std::to_string(all_.Reached()) +
                       ",\"exports\":{";
    bool first = true;
    for (std::size_t k = 0; k < SteppedEntries; ++k) {
        if (calls_.at(k) != 0) {
            json += std::string(first ? "" : ",") + "\"" + std::string(SteppedEntryName(k)) +
                    "\":{\"stepped_calls\":" + std::to_string(calls_.at(k)) + ",\"instructions\":" +
                    std::to_string(instructions_.at(k)) + ",\"reached_bytes\":" +
                    std::to_string(byExport_.at(k).Reached()) + "}";
            first = false;
        }
    }
    json += "}";
    if (!unstepped_.empty()) {
        json += ",\"not_stepped\":" + nlohmann::json(unstepped_).dump();
    }
    json += ",\"never_reached\":[";
    const std::vector<CodeRange> gaps = CodeGaps(GapsShown * 3);
    for (std::size_t k = 0; k < gaps.size(); ++k) {
        json += std::string(k == 0 ? "" : ",") + "{\"address\":" + std::to_string(preferredBase_ + gaps[k].Start) +
                ",\"bytes\":" + std::to_string(gaps[k].Length) + ",\"nearest\":\"" + Nearest(gaps[k].Start) + "\"}";
    }
    return json + "]}";
}

}  // namespace simhost::check
