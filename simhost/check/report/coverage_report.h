// The checker's side of coverage: which export calls each check's process
// steps, within a fixed budget of stepped calls and steered by what they
// reached (an export whose stepped call reached nothing new is passed over
// in the next checks' processes, 1, 2, 4 then 8 of them), what the processes
// reached, merged, and the NOTE that says it. Deterministic for a given
// plug-in: the same calls are stepped on every run. The padding between
// functions (nops up to a 16-byte boundary, never executed) is not counted
// as code. Plain C++.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "simhost/check/file/coverage_map.h"
#include "simhost/check/words/exports.h"

namespace simhost::check {

// The file's bytes at `rva`, up to `size` of them, from the section that
// holds them; fewer past the section's bytes in the file.
[[nodiscard]] std::string_view SectionBytes(std::string_view file, std::uint32_t rva, std::uint32_t size);
// Whether bytes are only the nops and int3s a compiler pads with.
[[nodiscard]] bool IsPadding(std::string_view code);
// How many of the last bytes of `code` are whole fillers: what a compiler
// put before the boundary that `code` ends at.
[[nodiscard]] std::size_t PaddingBefore(std::string_view code);


class CoverageTally {
public:
    // `file`: the plug-in's whole file, which outlives the tally.
    CoverageTally(std::uint32_t budget, std::string_view file) : budget_(budget), file_(file) {}

    // The plan for the next check's process ("calls.mask", then ".from,..."
    // once an export's first calls reach nothing new), empty for none: where
    // the run is steered by what it reached. The later calls of a check's
    // process see its further replies and the later steps of its sequence.
    // At most `most` calls stepped in it.
    [[nodiscard]] std::string NextPlan(std::uint32_t most = UINT32_MAX) const;
    // The calls of the budget not stepped yet.
    [[nodiscard]] std::uint32_t Unspent() const { return stepped_ < budget_ ? budget_ - stepped_ : 0; }
    // The COVER texts that process said.
    void Take(const std::vector<std::string>& said);

    [[nodiscard]] bool Measured() const { return measured_; }
    // The NOTE's reason.
    [[nodiscard]] std::string Summary() const;
    // The same as a JSON object.
    [[nodiscard]] std::string Json() const;

private:
    void TakeCode(std::string_view fields);
    void Steer(const std::array<CoverageMap, SteppedEntries>& reached, std::uint32_t seen);
    [[nodiscard]] std::string Nearest(std::uint32_t offset) const;
    // The code of an unreached range, less the fillers before each boundary
    // a compiler aligns to, added to `pieces`.
    void CodeWithin(const CodeRange& gap, std::vector<CodeRange>& pieces) const;
    // The unreached ranges that are code, not padding, largest first.
    [[nodiscard]] std::vector<CodeRange> CodeGaps(std::size_t most) const;
    [[nodiscard]] std::uint32_t PaddingBytes() const;

    std::uint32_t budget_;
    std::uint32_t stepped_ = 0;
    std::string_view file_;
    std::array<std::uint32_t, SteppedEntries> idle_{};
    std::array<std::uint32_t, SteppedEntries> waiting_{};  // checks to pass over
    // The call each next process steps besides the first (0: none): later
    // while the calls stepped reach nothing new.
    std::array<std::uint32_t, SteppedEntries> from_{};
    std::array<std::uint32_t, SteppedEntries> calls_{};
    std::array<std::uint64_t, SteppedEntries> instructions_{};
    std::array<std::uint32_t, SteppedEntries> entries_{};
    std::uint32_t known_ = 0;  // exports whose entry is known, a bit each
    bool measured_ = false;
    std::string why_;  // why nothing was measured
    std::string unstepped_;  // what was planned but cannot be stepped here, and why
    std::uint32_t preferredBase_ = 0;
    CoverageMap all_;
    std::array<CoverageMap, SteppedEntries> byExport_;
};

}  // namespace simhost::check
