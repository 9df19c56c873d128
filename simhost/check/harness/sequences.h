// Sequences of the eight exports as a host may make them, drawn from a
// seed over the channels that matter (0, 1, 98, 99, 100, -1) and the rest,
// and the model of the host's 100-slot instance table they are judged
// against. Plain C++: the same seed gives the same sequence everywhere.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "simhost/check/words/exports.h"

namespace simhost::check {

// The seed when none is given: CI runs the same sequences every time.
inline constexpr std::uint32_t DefaultSequenceSeed = 27;

// A small generator of its own, so that every build and every library
// draws the same numbers from a seed.
class SeededDraw {
public:
    explicit SeededDraw(std::uint32_t seed) : state_(seed) {}
    std::uint32_t Next();
    // 0..bound-1; bound > 0.
    std::uint32_t Below(std::uint32_t bound) { return Next() % bound; }

private:
    std::uint32_t state_;
};

struct SequenceStep {
    Export Which = Export::IsCalled;
    std::int32_t Channel = 0;  // for Create, Call and Free
};

// The host's table: which of channels 0..99 have an instance. A channel
// outside them never has one.
class TableModel {
public:
    void Apply(const SequenceStep& step);
    [[nodiscard]] bool Live(std::int32_t channel) const;
    [[nodiscard]] std::uint8_t IsCalled() const;  // what IsCalled must answer
    [[nodiscard]] std::vector<std::int32_t> LiveChannels() const;
    // "no instance", "an instance on channel 99 alone", "instances on 3
    // channels (0, 1, 98)".
    [[nodiscard]] std::string Described() const;

private:
    std::array<bool, zelvane::InstanceCount> live_{};
};

// `steps` steps or a few more (a burst is never cut), starting and ending
// with IsCalled, every instance freed at the end. Call and Free come for
// channels with an instance only, or for the one channel outside 0..99
// created and not yet freed (one at a time).
[[nodiscard]] std::vector<SequenceStep> MakeSequence(std::uint32_t seed, std::size_t steps);

// "Create(99)", "Name()".
[[nodiscard]] std::string StepText(const SequenceStep& step);

}  // namespace simhost::check
