// What the stepped runs of a plug-in reached of its code section: the bytes
// of the instructions executed, by export and in all, the largest ranges
// never reached, and the texts a check's process reports them in. Plain
// C++: the tracer (tracer.h) fills it on Windows, the report reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "simhost/check/words/exports.h"

namespace simhost::check {

// What is stepped: the eight exports, in the host's table's order, and the
// DLL's entry point as FreeLibrary calls it.
inline constexpr std::size_t SteppedEntries = PluginExports.size() + 1;
inline constexpr std::size_t EntryPointStepped = PluginExports.size();
// The COVER word for a part of the plan this Windows cannot step, and why.
inline constexpr std::string_view UnsteppedWord = "unstepped";
[[nodiscard]] std::string_view SteppedEntryName(std::size_t entry);

// Offsets from the image's base, as in the file.
struct CodeRange {
    std::uint32_t Start = 0;
    std::uint32_t Length = 0;
};

// The length of the instruction at `code` (its first bytes, up to 15), seen
// stepped from `from` to `to`: exact for a branch, a call or a return by
// their encodings, otherwise the step's distance; 0 when unknown (an
// exception in between).
[[nodiscard]] std::uint32_t SteppedLength(std::span<const unsigned char> code, std::uint32_t from, std::uint32_t to);
// Whether that instruction is a return (ret, ret N).
[[nodiscard]] bool IsReturn(std::span<const unsigned char> code);
// Whether it is an x87 instruction or fwait.
[[nodiscard]] bool IsX87(std::span<const unsigned char> code);

class CoverageMap {
public:
    CoverageMap() = default;
    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): where, and how much
    CoverageMap(std::uint32_t start, std::uint32_t size) : start_(start), reached_(size, 0) {}

    [[nodiscard]] std::uint32_t Start() const { return start_; }
    [[nodiscard]] std::uint32_t Size() const { return static_cast<std::uint32_t>(reached_.size()); }
    // Clipped to the section; the bytes newly reached.
    std::uint32_t Mark(std::uint32_t offset, std::uint32_t length);
    std::uint32_t Merge(const CoverageMap& other);
    [[nodiscard]] std::uint32_t Reached() const;
    // The reached bytes as ranges, in order.
    [[nodiscard]] std::vector<CodeRange> Runs() const;
    // The ranges never reached, largest first, at most `most`.
    [[nodiscard]] std::vector<CodeRange> Gaps(std::size_t most) const;

private:
    std::uint32_t start_ = 0;
    std::vector<unsigned char> reached_;
};

// "1a2b+5 1a30+12": offsets and lengths in hex; the decoder marks them.
[[nodiscard]] std::string RangesText(std::span<const CodeRange> runs);
// False when the text is not such ranges.
[[nodiscard]] bool MarkRanges(std::string_view text, CoverageMap& map);

}  // namespace simhost::check
